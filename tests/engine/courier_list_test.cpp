// The courier table: cut into rows by the row pattern's rules, downloaded from the relay host.
#include "engine/courier_list.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/relay_client.h"
#include "foundation/gbk.h"
#include "local_http_server.h"
#include "relay_sim_fixture.h"
#include "replies.h"

namespace zentrova {
namespace {

// Expectations are built in GBK because the loader returns names as GBK bytes, so a UTF-8 literal
// would never compare equal.
std::string G(std::string_view utf8) { return Utf8ToGbk(utf8); }

using Rows = std::vector<std::pair<std::string, std::string>>;

// Flattening each company to a code and name pair lets one EXPECT_EQ compare whole lists, order
// included, and print both sides on failure.
Rows AsPairs(const std::vector<CourierCompany>& companies) {
  Rows rows;
  for (const auto& c : companies) rows.emplace_back(c.code, c.name);
  return rows;
}

// The cases pin the cutter's rules. Tags must be lower case and adjacent. The first cell ends at
// the first cell boundary, so a third cell stays inside the second. Cells are returned raw, with
// no trimming or entity decoding. A row without its closing tags yields nothing.
TEST(CutCourierTable, FollowsTheRowPattern) {
  struct Case {
    const char* what;
    std::string text;
    Rows rows;
  };
  const Case cases[] = {
      {"two rows in order", "<tr><td>a</td><td>" + G("甲快递") + "</td></tr>\r\n<tr><td>b</td><td>" + G("乙快递") + "</td></tr>",
       {{"a", G("甲快递")}, {"b", G("乙快递")}}},
      {"a cell across a line break", "<tr><td>a\r\nb</td><td>n\r\n</td></tr>", {{"a\r\nb", "n\r\n"}}},
      {"capital tags are not a row", "<TR><TD>a</TD><TD>n</TD></TR><tr><td>b</td><td>m</td></tr>", {{"b", "m"}}},
      {"a blank between tags is not a row", "<tr> <td>a</td><td>n</td></tr><tr><td>a</td> <td>n</td></tr>", {}},
      {"three cells", "<tr><td>a</td><td>b</td><td>c</td></tr>", {{"a", "b</td><td>c"}}},
      {"two empty cells", "<tr><td></td><td></td></tr>", {{"", ""}}},
      {"rows with anything between", "x<tr><td>a</td><td>1</td></tr>yy<p><tr><td>b</td><td>2</td></tr>z",
       {{"a", "1"}, {"b", "2"}}},
      {"no row end", "<tr><td>a</td><td>n</td>", {}},
      {"empty", "", {}},
      {"cells kept untrimmed and undecoded", "<tr><td> a </td><td>&amp;</td></tr>", {{" a ", "&amp;"}}},
  };
  // Each failure is labelled with its case's text, so one bad row in the table is easy to find.
  for (const Case& c : cases) EXPECT_EQ(AsPairs(CutCourierTable(c.text)), c.rows) << c.what;
}

// Through relay-sim the whole table must arrive in exactly one "table" request, and every name
// must come out as the GBK form of relay-sim's name.
TEST(LoadCourierCompanyList, ReadsTheRelaySimTableConvertedOnce) {
  test_support::RelaySimProcess sim;
  ASSERT_TRUE(sim.ok()) << sim.error();
  const RelayClient relay(sim.folder());
  const auto companies = LoadCourierCompanyList(relay);
  const auto expected = relaysim::Companies();
  ASSERT_EQ(companies.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(companies[i].code, expected[i].code);
    EXPECT_EQ(companies[i].name, G(expected[i].name)) << i;  // the last one arrives %XX-escaped
  }
  // at() throws if no "table" request was counted, which fails the test rather than reading a
  // default.
  EXPECT_EQ(sim.Stats()->requests.at("table"), 1);
}

// A table server of this test's own for the bodies the relay-sim never sends.
class TableServer {
 public:
  // The handler keeps copies of status, body and content type because it runs after the
  // constructor's arguments are gone. The written relay.cfg points only table_port at this server,
  // so the table download is the one request it answers.
  TableServer(int status, std::string body, std::string contentType) {
    server_.server.Get("/Com.txt", [=](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, contentType.c_str());
    });
    server_.Start();
    // Naming the folder after the server's port keeps each TableServer's config apart from the
    // others.
    folder_ = std::filesystem::temp_directory_path() / ("zentrova_table_" + std::to_string(server_.port()));
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "relay.cfg") << "host=127.0.0.1\nport=1\ntable_port=" << server_.port()
                                         << "\nkey=0000000000000000\n";
  }
  ~TableServer() { std::filesystem::remove_all(folder_); }
  std::vector<CourierCompany> Load() const { return LoadCourierCompanyList(RelayClient(folder_)); }

 private:
  test::LocalHttpServer server_;
  std::filesystem::path folder_;
};

// UTF-8 rows decode the same whether the charset is declared in the headers, in the body or
// nowhere. The second name is percent-escaped and is expected decoded. The status is not checked:
// a 500 page with rows still yields them, and a 404 page without rows yields none.
TEST(LoadCourierCompanyList, BodiesAndStatuses) {
  const std::string utf8Row = "<tr><td>K1</td><td>快递一</td></tr><tr><td>K2</td><td>%E5%BF%AB</td></tr>";
  const Rows decoded = {{"K1", G("快递一")}, {"K2", G("快")}};
  struct Case {
    const char* what;
    int status;
    std::string body, type;
    Rows rows;
  };
  const Case cases[] = {
      {"declared UTF-8 in the headers", 200, utf8Row, "text/plain; charset=utf-8", decoded},
      {"declared UTF-8 in the body only", 200, "<meta charset=\"utf-8\">" + utf8Row, "text/plain", decoded},
      {"not declared", 200, utf8Row, "text/plain", decoded},
      {"empty body", 200, "", "text/plain", {}},
      {"a 404 page", 404, "<html><body>Not Found</body></html>", "text/html", {}},
      {"rows on an error page still count", 500, utf8Row, "text/plain", decoded},
  };
  for (const Case& c : cases) {
    // A fresh server per case, so no config or port carries over between cases.
    TableServer server(c.status, c.body, c.type);
    EXPECT_EQ(AsPairs(server.Load()), c.rows) << c.what;
  }
}

// The port comes from a relay-sim that is shut down at the end of the inner block, so nothing
// listens there when the load runs. The loader must then return an empty list instead of failing.
TEST(LoadCourierCompanyList, NoServerGivesNoRows) {
  int port = 0;
  {
    test_support::RelaySimProcess gone;
    ASSERT_TRUE(gone.ok());
    port = gone.port();
  }
  const auto folder = std::filesystem::temp_directory_path() / ("zentrova_table_gone_" + std::to_string(port));
  std::filesystem::create_directories(folder);
  // Only table_port is written, since the table download is the only request made.
  std::ofstream(folder / "relay.cfg") << "host=127.0.0.1\ntable_port=" << port << "\n";
  EXPECT_TRUE(LoadCourierCompanyList(RelayClient(folder)).empty());
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zentrova
