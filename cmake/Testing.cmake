# The agents' folder variables, as the agent catalog names them (its
# `.folderVariable = "NAME"` lines): every test binary runs without them, so
# that no test reaches the agent folders of whoever runs it. A test checks
# that this list holds every row's variable.
set(agent_catalog ${PROJECT_SOURCE_DIR}/core/agents/include/lumelo/agents/AgentCatalog.h)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${agent_catalog})
file(STRINGS ${agent_catalog} folder_lines REGEX "\\.folderVariable = \"[A-Za-z0-9_]+\"")
set(LUMELO_AGENT_FOLDER_VARIABLES "")
foreach(line IN LISTS folder_lines)
  string(REGEX REPLACE ".*\\.folderVariable = \"([A-Za-z0-9_]+)\".*" "\\1" variable "${line}")
  list(APPEND LUMELO_AGENT_FOLDER_VARIABLES ${variable})
endforeach()
list(TRANSFORM LUMELO_AGENT_FOLDER_VARIABLES PREPEND "--unset=" OUTPUT_VARIABLE agent_folder_unsets)
list(JOIN LUMELO_AGENT_FOLDER_VARIABLES "," agent_folder_list)

# lumelo_isolate_test(TARGET): the test binary always runs (for discovery
# too) with a home, configuration and runtime folder of its own, without the
# agents' folder variables (LUMELO_CLEARED_VARIABLES lists them) and with no
# session bus of the machine; tests start a private bus when they need one.
function(lumelo_isolate_test target)
  set(home ${CMAKE_CURRENT_BINARY_DIR}/${target}-home)
  file(MAKE_DIRECTORY ${home}/home ${home}/config ${home}/run)
  file(CHMOD ${home}/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
    "${CMAKE_COMMAND};-E;env;${agent_folder_unsets};LUMELO_CLEARED_VARIABLES=${agent_folder_list};HOME=${home}/home;XDG_CONFIG_HOME=${home}/config;XDG_RUNTIME_DIR=${home}/run;DBUS_SESSION_BUS_ADDRESS=unix:path=${home}/no-bus")
endfunction()
