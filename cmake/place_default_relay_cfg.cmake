# Puts the default relay.cfg beside the executable, readable by its owner only,
# unless a relay.cfg is already there (the user's own settings win).
#   cmake -DSOURCE=resources/relay.cfg.default -DTARGET=<dir>/relay.cfg -P place_default_relay_cfg.cmake
if(EXISTS "${TARGET}")
  return()
endif()
set(temp "${TARGET}.new")
file(COPY_FILE "${SOURCE}" "${temp}")
file(CHMOD "${temp}" PERMISSIONS OWNER_READ OWNER_WRITE)
file(RENAME "${temp}" "${TARGET}")
