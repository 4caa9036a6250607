#include "replies.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace zentrova::relaysim {

// ---- signature -------------------------------------------------------------------------------------

std::string SignatureOf(std::string_view data, std::string_view key) {
  // The digest covers the data bytes followed by the key bytes; swapping that order would change
  // every signature.
  std::string input;
  input.reserve(data.size() + key.size());
  input.append(data);
  input.append(key);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Any digest failure, or a digest that is not 16 bytes, yields an empty string, which
  // SignatureMatches treats as a refusal.
  if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_md5(), nullptr) != 1 || length != 16) {
    return {};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  // Each byte becomes two lower-case hex digits, high nibble first, so 0xA5 becomes "a5".
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  // Base64 needs 4 characters per 3 input bytes, rounded up, plus one for the terminator
  // EVP_EncodeBlock writes: 32 hex digits give 4*11+1 = 45.
  std::string out(4 * ((hex.size() + 2) / 3) + 1, '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(hex.data()), static_cast<int>(hex.size()));
  // Trimming to the written count (44 for a 16-byte digest) drops the terminator; a negative count
  // leaves the result empty.
  out.resize(written < 0 ? 0 : static_cast<std::size_t>(written));
  return out;
}

bool SignatureMatches(std::string_view data, std::string_view key, std::string_view signature) {
  const std::string expected = SignatureOf(data, key);
  // An empty expected value refuses every signature, including an empty one; a length mismatch
  // returns before the byte comparison.
  if (expected.empty() || signature.size() != expected.size()) return false;
  // CRYPTO_memcmp takes the same time wherever the first differing byte lies.
  return CRYPTO_memcmp(expected.data(), signature.data(), expected.size()) == 0;
}

std::optional<SignedBody> SplitSignedBody(std::string_view body) {
  static constexpr std::string_view kMember = ",\"key\":\"";
  // The last `,"key":"` is used, so the same text appearing earlier inside the data does not split
  // the body.
  const std::size_t at = body.rfind(kMember);
  // The body must have room for the member and the two closing characters, `"}`.
  if (at == std::string_view::npos || body.size() < at + kMember.size() + 2) return std::nullopt;
  // The body must end exactly in `"}`; trailing blanks or a newline make it unsigned.
  if (body.substr(body.size() - 2) != "\"}") return std::nullopt;
  SignedBody out;
  // The closing brace is restored after the cut, so `{"a":1,"key":"XYZ"}` gives the data `{"a":1}`
  // and the signature `XYZ`.
  out.data = std::string(body.substr(0, at)) + "}";
  // The signature is taken as it stands between the quotes, with no unescaping.
  out.signature = std::string(body.substr(at + kMember.size(), body.size() - 2 - at - kMember.size()));
  return out;
}

bool IsValidAccessKey(std::string_view key) {
  // The size test comes first; an empty key or one of any other length is refused without looking
  // at its characters.
  return key.size() == 16 && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ---- courier table -----------------------------------------------------------------------------------

namespace {

// Invented companies; neither the names nor the codes belong to a real courier.
constexpr std::array<Company, 44> kCompanies{{
    {"QINGWU", "青梧快运"},     {"XINGQIAO", "星桥速递"},   {"YUNXIU", "云岫物流"},
    {"LUMING", "鹿鸣快递"},     {"SONGTAO", "松涛速运"},    {"CHENGJIANG", "澄江快件"},
    {"BAILU", "白鹭急送"},      {"LANSHAN", "岚山物流"},    {"ZHUOYING", "灼莹速递"},
    {"HANSHUI", "寒水快运"},    {"MOYUN", "墨云速送"},      {"JINGLAN", "镜澜物流"},
    {"FEIYAN", "飞檐快递"},     {"QIUHE", "秋禾速运"},      {"YUANZHOU", "远舟快件"},
    {"TINGFENG", "听风急递"},   {"LINGXI", "灵溪物流"},     {"CUIPING", "翠屏速递"},
    {"HAOYUE", "皓月快运"},     {"XUEZHU", "雪竹物流"},     {"CANGMU", "苍木快递"},
    {"YUEQIAO", "月桥速运"},    {"SHIXI", "石溪快件"},      {"TAOHE", "桃禾物流"},
    {"NANZHI", "南枝速递"},     {"BEICEN", "北岑快运"},     {"LIUYING", "柳萤速送"},
    {"XIAOZHU", "晓烛物流"},    {"JINGSHAN", "静杉快递"},   {"YAOQIN", "瑶琴速运"},
    {"HESHAN", "鹤杉快件"},     {"YANXI", "砚溪物流"},      {"QIUCHE", "秋澈速递"},
    {"LANYIN", "岚音快运"},     {"FANGZHOU", "方洲急送"},   {"SUIYU", "穗羽物流"},
    {"JIWU", "霁梧速递"},       {"ZHENLAN", "枕澜快递"},    {"XINGZHI", "星沚快运"},
    {"CHUANYUN", "川芸物流"},   {"GUYU", "谷屿速递"},       {"MINGWEI", "鸣苇快件"},
    {"YUNZHOU", "芸舟速运"},    {"QINGLAN", "晴岚快递"},
}};

// The last company's name goes out %XX-escaped, as some tables carry their names.
std::string PercentEscape(std::string_view s) {
  // Every byte is escaped, ASCII included, with upper-case hex: "A" becomes "%41".
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

}  // namespace

// A view of the static array, valid for the whole run.
std::span<const Company> Companies() { return kCompanies; }

std::string CourierTableText() {
  std::string out =
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head><body>\r\n"
      "<table>\r\n<tr><th>代码</th><th>快递公司</th></tr>\r\n";
  for (std::size_t i = 0; i < kCompanies.size(); ++i) {
    const Company& c = kCompanies[i];
    // Only the row at the last index gets the escaped name; every other name is copied as UTF-8.
    const std::string name = i + 1 == kCompanies.size() ? PercentEscape(c.name) : std::string(c.name);
    out += "<tr><td>" + std::string(c.code) + "</td><td>" + name + "</td></tr>\r\n";
  }
  out += "</table>\r\n</body></html>\r\n";
  return out;
}

// ---- histories ---------------------------------------------------------------------------------------

namespace {

// The result seeds Rng, so a number always yields the same sequence of draws.
std::uint64_t Fnv1a(std::string_view s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

struct Rng {
  std::uint64_t state;
  std::uint64_t Next() {
    // Each call advances the state and mixes it, so the output depends only on the seed and the
    // number of calls made so far.
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Inclusive range.
  std::int64_t Range(std::int64_t lo, std::int64_t hi) {
    // `hi` must be at least `lo`. For example, Range(2, 8) is 2 + Next() % 7.
    return lo + static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  template <class T, std::size_t N>
  const T& Pick(const std::array<T, N>& a) {
    // Any element of the array can come out, from index 0 to N-1.
    return a[static_cast<std::size_t>(Range(0, N - 1))];
  }
};

constexpr std::array<std::string_view, 30> kCities{
    "北京市", "上海市", "广州市", "深圳市", "杭州市", "成都市", "武汉市", "西安市", "南京市", "郑州市",
    "长沙市", "重庆市", "天津市", "济南市", "合肥市", "福州市", "昆明市", "沈阳市", "石家庄市", "南昌市",
    "苏州市", "东莞市", "宁波市", "青岛市", "厦门市", "贵阳市", "兰州市", "南宁市", "太原市", "哈尔滨市"};
constexpr std::array<std::string_view, 10> kDistricts{"城东", "城西", "高新", "开发区", "江北",
                                                     "新区", "东城", "南湖", "北站", "滨河"};
constexpr std::array<std::string_view, 12> kSurnames{"王", "李", "张", "刘", "陈", "杨",
                                                    "赵", "黄", "周", "吴", "孙", "马"};

struct Prefix {
  std::string_view text;
  Kind kind;
};
// The first matching prefix wins, so the bare "SIM-" entry must stay last. Any other SIM- number,
// SIM-500 or SIM-PUSHREFUSED for instance, gets a Signed history.
constexpr std::array<Prefix, 16> kPrefixes{{
    {"SIM-NULL", Kind::TracesNull},          {"SIM-EMPTY", Kind::TracesEmpty},
    {"SIM-FALSE", Kind::TracesFalse},        {"SIM-NOTRACES", Kind::NoTraces},
    {"SIM-NOTPUSHED", Kind::NotPushed},      {"SIM-SIGNED", Kind::Signed},
    {"SIM-TRANSIT", Kind::InTransit},        {"SIM-DELIVERY", Kind::OutForDelivery},
    {"SIM-STALE", Kind::Stale},              {"SIM-PROBLEM", Kind::Problem},
    {"SIM-COLLECTED", Kind::Collected},      {"SIM-PRETTY", Kind::Signed},
    {"SIM-BREAKS", Kind::InTransit},         {"SIM-QUOTE", Kind::Signed},
    {"SIM-PHOTO", Kind::Signed},             {"SIM-", Kind::Signed},
}};

// substr clamps to the string's length, so a string shorter than the prefix compares unequal.
bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::string Phone(Rng& rng) {
  char buf[32];
  // This gives "1", two digits from 30 to 99, four stars, then four digits. For draws of 57 and 42
  // the result is "157****0042".
  std::snprintf(buf, sizeof buf, "1%02d****%04d", static_cast<int>(rng.Range(30, 99)),
                static_cast<int>(rng.Range(0, 9999)));
  return buf;
}

// Spreads the events of a history over [start, end], oldest first, strictly increasing.
void PlaceTimes(std::vector<Trace>& traces, std::time_t start, std::time_t end, Rng& rng) {
  // An empty list is left as it is; a single event is placed at `end`.
  if (traces.empty()) return;
  if (traces.size() == 1) {
    traces[0].when = end;
    return;
  }
  // Each of the n-1 gaps between events gets a weight from 2 to 8, and the span is divided in
  // proportion to these weights.
  std::vector<std::int64_t> weights(traces.size() - 1);
  std::int64_t total = 0;
  for (auto& w : weights) total += (w = rng.Range(2, 8));
  // The span is at least a minute per event, so the steps stay apart even when `end - start` is
  // small or zero.
  const std::int64_t span = std::max<std::int64_t>(end - start, static_cast<std::int64_t>(traces.size()) * 60);
  std::int64_t sum = 0;
  traces[0].when = end - span;
  for (std::size_t i = 1; i < traces.size(); ++i) {
    sum += weights[i - 1];
    // Integer division makes the last sum equal the total, so the newest event lands exactly on
    // `end`. With weights 2 and 6 and a span of 8000 s, the times are end-8000, end-6000 and end.
    traces[i].when = end - span + span * sum / total;
  }
}

}  // namespace

Fault FaultAskedBy(std::string_view number) {
  // Only the prefix matters. The history these numbers get comes separately from HistoryFor, where
  // they fall under "SIM-".
  if (StartsWith(number, "SIM-500")) return Fault::Http500;
  if (StartsWith(number, "SIM-DROP")) return Fault::Drop;
  if (StartsWith(number, "SIM-STALL")) return Fault::Stall;
  return Fault::None;
}

History HistoryFor(std::string_view number, std::time_t now) {
  // Every later draw comes from this one generator in a fixed order, so adding, removing or
  // reordering a Range or Pick call changes the history of every unprefixed number.
  Rng rng{Fnv1a(number)};
  History h;

  enum class Style { Plain, Pretty, Breaks, Quote, Photo };
  Style style = Style::Plain;
  bool forced = false;
  for (const Prefix& p : kPrefixes) {
    if (StartsWith(number, p.text)) {
      h.kind = p.kind;
      forced = true;
      if (p.text == "SIM-PRETTY") style = Style::Pretty;
      if (p.text == "SIM-BREAKS") style = Style::Breaks;
      if (p.text == "SIM-QUOTE") style = Style::Quote;
      if (p.text == "SIM-PHOTO") style = Style::Photo;
      break;
    }
  }
  if (!forced) {
    // Out of 100 draws: 0–1 give null traces, 2–4 empty, 5 false, 6–54 signed, 55–71 in transit,
    // 72–79 out for delivery, 80–87 stale, 88–94 problem and 95–99 collected.
    const auto r = rng.Range(0, 99);
    h.kind = r < 2    ? Kind::TracesNull
             : r < 5  ? Kind::TracesEmpty
             : r < 6  ? Kind::TracesFalse
             : r < 55 ? Kind::Signed
             : r < 72 ? Kind::InTransit
             : r < 80 ? Kind::OutForDelivery
             : r < 88 ? Kind::Stale
             : r < 95 ? Kind::Problem
                      : Kind::Collected;
    const auto s = rng.Range(0, 99);
    // Out of 100 draws: 40% Pretty, 6% Breaks, 4% Quote, 12% Photo and 38% Plain. Forced numbers
    // keep Plain unless their prefix names a style.
    style = s < 40 ? Style::Pretty : s < 46 ? Style::Breaks : s < 50 ? Style::Quote : s < 62 ? Style::Photo : Style::Plain;
  }
  // Only the Pretty style selects the "Success":"1" layout with CR LF between members.
  h.success_one = style == Style::Pretty;

  // The traceless kinds stop here with state "0", before any route draws are made.
  switch (h.kind) {
    case Kind::TracesNull:
    case Kind::TracesEmpty:
    case Kind::TracesFalse:
    case Kind::NoTraces:
    case Kind::NotPushed:
      h.state = "0";
      return h;
    default:
      break;
  }

  // Route: origin, zero to two hubs, destination (all different cities).
  std::vector<std::size_t> cities;
  // With 0 to 2 hubs the route holds 2 to 4 distinct cities; a repeated draw is simply drawn
  // again.
  const std::size_t hubs = static_cast<std::size_t>(rng.Range(0, 2));
  while (cities.size() < hubs + 2) {
    auto c = static_cast<std::size_t>(rng.Range(0, kCities.size() - 1));
    if (std::find(cities.begin(), cities.end(), c) == cities.end()) cities.push_back(c);
  }
  const std::string origin(kCities[cities.front()]);
  const std::string dest(kCities[cities.back()]);
  const std::string origin_outlet = origin + std::string(rng.Pick(kDistricts)) + "营业部";
  const std::string dest_outlet = dest + std::string(rng.Pick(kDistricts)) + "营业部";
  const std::string collector = std::string(rng.Pick(kSurnames)) + "师傅";
  const std::string courier = std::string(rng.Pick(kSurnames)) + "师傅";
  // Quote wraps names in literal quotes; Photo moves the quotes inside the brackets of the
  // delivery and signed lines, and these become \" after escaping.
  const std::string q = style == Style::Quote ? "\"" : "";  // quotes the courier's name
  const std::string lb = style == Style::Photo ? "【\"" : "【";
  const std::string rb = style == Style::Photo ? "\"】" : "】";

  std::vector<Trace> route;
  auto add = [&route](std::string s) { route.push_back(Trace{0, std::move(s)}); };
  add("【" + origin + "】" + origin_outlet + " " + q + collector + q +
      (style == Style::Breaks ? " 已揽收\r\n寄件人已付款" : " 已揽收"));
  add("快件已到达【" + origin + "转运中心】");
  for (std::size_t i = 1; i < cities.size(); ++i) {
    const std::string prev(kCities[cities[i - 1]]);
    const std::string next(kCities[cities[i]]);
    add("快件已从【" + prev + "转运中心】发出，下一站【" + next + "转运中心】");
    add("快件已到达【" + next + "转运中心】");
  }
  add("快件已从【" + dest + "转运中心】发出，下一站【" + dest_outlet + "】");
  add("快件已到达【" + dest_outlet + "】");
  // This counts the collection, hub and outlet events, which is the cut point for kinds that stop
  // before delivery.
  const std::size_t before_delivery = route.size();
  add(lb + dest + rb + dest_outlet + " 派件员：" + q + courier + q + " 电话：" + Phone(rng) + " 正在为您派件");

  // Collected keeps a span of 0, so its single event is placed at `end`.
  std::time_t end = now;
  std::time_t span = 0;
  switch (h.kind) {
    case Kind::Signed: {
      static constexpr std::array<std::string_view, 4> kSigned{
          " 已签收，签收人：本人", " 快件已签收，签收人是【门卫】，如有疑问请联系派件员",
          " 已妥投，感谢使用，欢迎您再次光临", " 已签收，签收人：家人代收，期待再次为您服务"};
      std::string text = lb + dest + rb + dest_outlet + std::string(rng.Pick(kSigned));
      if (style == Style::Photo) text += "，\"运单资料&签收图\"可在网点查看";
      if (style == Style::Quote) text = lb + dest + rb + "派件员" + q + courier + q + "：快件已签收，签收人：本人";
      add(std::move(text));
      h.state = "3";
      end = now - rng.Range(30 * 60, 5 * 24 * 3600);
      span = rng.Range(18 * 3600, 4 * 24 * 3600);
      break;
    }
    case Kind::OutForDelivery:
      h.state = "2";
      end = now - rng.Range(10 * 60, 5 * 3600);
      span = rng.Range(12 * 3600, 3 * 24 * 3600);
      break;
    case Kind::InTransit:
    case Kind::Stale:
      // Between 2 and before_delivery events are kept: always the collection and the origin-hub
      // arrival, and never the delivery line.
      route.resize(static_cast<std::size_t>(rng.Range(2, static_cast<std::int64_t>(before_delivery))));
      h.state = "2";
      end = h.kind == Kind::Stale ? now - rng.Range(30 * 3600, 6 * 24 * 3600) : now - rng.Range(10 * 60, 10 * 3600);
      span = rng.Range(4 * 3600, 2 * 24 * 3600);
      break;
    case Kind::Problem: {
      static constexpr std::array<std::string_view, 4> kProblems{
          " 派件不成功，原因：收件人电话无法接通，待再次派送", " 签收失败，原因：收件人拒收，快件将退回",
          " 快件外包装破损，已登记并联系寄件人", " 地址不详，派件员已联系收件人核实"};
      // The delivery line is removed, then a problem line takes its place as the last event.
      route.resize(before_delivery);
      add("【" + dest + "】" + dest_outlet + std::string(rng.Pick(kProblems)));
      h.state = "4";
      end = now - rng.Range(3600, 2 * 24 * 3600);
      span = rng.Range(12 * 3600, 3 * 24 * 3600);
      break;
    }
    case Kind::Collected:
      route.resize(1);
      h.state = "1";
      end = now - rng.Range(5 * 60, 8 * 3600);
      break;
    default:
      break;
  }
  // The span is counted back from the end time that the chosen kind set.
  PlaceTimes(route, end - span, end, rng);
  h.traces = std::move(route);
  return h;
}

// ---- reply texts -------------------------------------------------------------------------------------

std::string FormatLocalTime(std::time_t t) {
  std::tm tm{};
  // This uses the process's local time zone.
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

std::string EscapeJsonAscii(std::string_view s) {
  std::string out;
  char buf[16];
  auto unit = [&](unsigned u) {
    std::snprintf(buf, sizeof buf, "\\u%04x", u);
    out += buf;
  };
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        // A slash is escaped too, so "/" goes out as "\/".
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20) unit(c);
          else out.push_back(static_cast<char>(c));
      }
      ++i;
      continue;
    }
    // The lead byte gives the sequence length; a stray continuation byte (0x80–0xBF) gets 0 and is
    // treated as not UTF-8.
    const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    // The whole sequence must fit in the input and the lead byte must be below 0xF5.
    bool ok = len != 0 && i + len <= s.size() && c < 0xF5;
    unsigned cp = len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      // Each following byte must have the form 10xxxxxx. On failure only the lead byte is copied
      // raw, and scanning resumes at the next byte.
      ok = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
    i += len;
  }
  return out;
}

namespace {
std::string Quoted(std::string_view utf8) { return "\"" + EscapeJsonAscii(utf8) + "\""; }
}  // namespace

std::string SearchReply(std::string_view code, std::string_view number, std::time_t now) {
  const History h = HistoryFor(number, now);
  // A number whose kind is NotPushed, forced or drawn, gets the not-pushed reply instead of a
  // search reply.
  if (h.kind == Kind::NotPushed) return NotPushedReply();
  const std::string head = "\"ShipperCode\":" + Quoted(code) + ",\"LogisticCode\":" + Quoted(number);
  switch (h.kind) {
    case Kind::TracesNull:
      return "{" + head + ",\"Success\":true,\"State\":\"0\",\"Reason\":" + Quoted("暂无轨迹信息") +
             ",\"Traces\":null}";
    case Kind::TracesEmpty:
      return "{" + head + ",\"Success\":true,\"State\":\"0\",\"Reason\":" + Quoted("暂无轨迹信息") +
             ",\"Traces\":[]}";
    case Kind::TracesFalse:
      return "{" + head + ",\"Success\":false,\"State\":\"0\",\"Traces\":false}";
    case Kind::NoTraces:
      // In this reply "Success" is the string "1" and there is no "Traces" member at all.
      return "{" + head + ",\"Success\":\"1\",\"State\":\"0\"}";
    default:
      break;
  }
  // In the success_one layout every member and trace is separated by CR LF; otherwise the reply is
  // compact.
  const std::string sep = h.success_one ? ",\r\n" : ",";
  std::string out = "{" + head + sep + (h.success_one ? "\"Success\":\"1\"" : "\"Success\":true") + sep +
                    "\"State\":" + Quoted(h.state) + sep + "\"Traces\":[";
  if (h.success_one) out += "\r\n";
  for (std::size_t i = 0; i < h.traces.size(); ++i) {
    if (i) out += sep;
    out += "{\"AcceptTime\":" + Quoted(FormatLocalTime(h.traces[i].when)) +
           ",\"AcceptStation\":" + Quoted(h.traces[i].station) + "}";
  }
  if (h.success_one) out += "\r\n";
  out += "]";
  if (h.success_one) out += "\r\n";
  out += "}";
  return out;
}

std::string PaddedReply(std::string reply, std::size_t size, bool emptyTraces) {
  // The reply is left unchanged if it is already long enough, is empty, or does not end with a
  // brace.
  if (reply.size() >= size || reply.empty() || reply.back() != '}') return reply;
  const std::size_t list = reply.find("\"Traces\":[");
  if (list != std::string::npos) {
    const std::size_t first = reply.find('{', list);
    // The copy runs from the first "{" after the list to the first "}" after it. Replies with null
    // traces, or an empty "[]" with no "{" after it, fall through to blanks only.
    const std::size_t end = first == std::string::npos ? first : reply.find('}', first);
    if (end != std::string::npos) {
      const std::string copy = emptyTraces ? std::string("{},") : reply.substr(first, end + 1 - first) + ",";
      // Integer division never overshoots `size`. For a 300-byte reply, a target of 1000 and a
      // 100-byte copy, 7 copies fill it exactly and no blanks are added.
      const std::size_t copies = (size - reply.size()) / copy.size();
      std::string grown;
      grown.reserve(size);
      grown.append(reply, 0, first);
      for (std::size_t i = 0; i < copies; ++i) grown += copy;
      grown.append(reply, first);
      reply = std::move(grown);
    }
  }
  // The remaining gap is never negative here, since the copies stopped short of `size`.
  reply.insert(reply.size() - 1, size - reply.size(), ' ');
  return reply;
}

std::string ErrorKeyReply() { return R"({"Success":false,"Reason":"Error-Key"})"; }

// This message stays plain UTF-8, unlike the other replies, which escape it.
std::string MissingCodeReply() { return "{\"Success\":false,\"Reason\":\"缺少Code或Item信息\"}"; }

std::string NotPushedReply() {
  return "{\"Success\":false,\"Reason\":" + Quoted("该单号未推送，请先订阅") + "}";
}

std::string PushTakenReply() { return "{\"Success\":true,\"Reason\":" + Quoted("订阅成功") + "}"; }

std::string AlreadyPushedReply() {
  return "{\"Success\":false,\"Reason\":" + Quoted("该单号已推送") + "}";
}

// rfind starting at position 0 can match only at the start, so this is a prefix test.
bool PushRefusedAskedBy(std::string_view number) { return number.rfind("SIM-PUSHREFUSED", 0) == 0; }

std::string PushRefusedReply() {
  return "{\"Success\":false,\"Reason\":" + Quoted("单号不符合规则") + "}";
}

std::string PushManyTakenReply(std::size_t count) {
  return "{\"Success\":true,\"Count\":" + std::to_string(count) + ",\"Reason\":" + Quoted("订阅成功") + "}";
}

std::string PushManyRefusedReply(std::string_view reason_utf8, const std::vector<std::string>& numbers) {
  // The fixed prefix and the given reason are escaped together, and each number is escaped on its
  // own.
  std::string out = "{\"Success\":false,\"Reason\":" + Quoted("订阅失败：" + std::string(reason_utf8)) + ",\"Numbers\":[";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i) out += ",";
    out += Quoted(numbers[i]);
  }
  return out + "]}";
}

std::string TooManyNumbersReply() {
  return "{\"Success\":false,\"Reason\":" + Quoted("每次订阅不能超过100个单号") + "}";
}

}  // namespace zentrova::relaysim
