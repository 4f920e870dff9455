# lumelo_isolate_test(TARGET): the test binary always runs (for discovery
# too) with a home, configuration and runtime folder of its own and no session
# bus of the machine; tests start a private bus when they need one.
function(lumelo_isolate_test target)
  set(home ${CMAKE_CURRENT_BINARY_DIR}/${target}-home)
  file(MAKE_DIRECTORY ${home}/home ${home}/config ${home}/run)
  file(CHMOD ${home}/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
    "${CMAKE_COMMAND};-E;env;--unset=CLAUDE_CONFIG_DIR;--unset=CODEX_HOME;HOME=${home}/home;XDG_CONFIG_HOME=${home}/config;XDG_RUNTIME_DIR=${home}/run;DBUS_SESSION_BUS_ADDRESS=unix:path=${home}/no-bus")
endfunction()
