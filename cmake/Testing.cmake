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

# lumelo_add_test(TARGET SOURCES source...
#                 [LIBRARIES library...]       linked privately
#                 [MAIN gtest|qt|widgets|xvfb] the main(): GoogleTest's own (the
#                                              default), a QCoreApplication, an
#                                              offscreen QApplication, or a
#                                              QApplication on an Xvfb of its own
#                 [LABELS label...] [TIMEOUT seconds] [DISCOVERY_TIMEOUT seconds]
#                 [ONE_TEST name [argument...]] one test that runs the whole
#                                              binary, instead of one per case
#                 [PLATFORM_FREE])             checked to link no Qt and no OS
#                                              library
# A test binary in isolated folders (lumelo_isolate_test) whose cases CTest
# runs one by one.
function(lumelo_add_test target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "PLATFORM_FREE"
                        "MAIN;TIMEOUT;DISCOVERY_TIMEOUT" "SOURCES;LIBRARIES;LABELS;ONE_TEST")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "lumelo_add_test(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_MAIN OR arg_MAIN STREQUAL "gtest")
    set(main GTest::gtest_main)
  elseif(arg_MAIN STREQUAL "qt")
    set(main lumelo_test_main)
  elseif(arg_MAIN STREQUAL "widgets")
    set(main lumelo_widget_test_main)
  elseif(arg_MAIN STREQUAL "xvfb")
    set(main lumelo_xvfb_test_main)
  else()
    message(FATAL_ERROR "lumelo_add_test(${target}): MAIN ${arg_MAIN} is none of gtest, qt, widgets, xvfb")
  endif()

  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES} ${main})
  lumelo_isolate_test(${target})

  set(properties)
  if(arg_TIMEOUT)
    list(APPEND properties TIMEOUT ${arg_TIMEOUT})
  endif()
  if(arg_MAIN STREQUAL "widgets")
    list(APPEND properties ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  endif()
  if(arg_ONE_TEST)
    list(POP_FRONT arg_ONE_TEST name)
    add_test(NAME ${name} COMMAND ${target} ${arg_ONE_TEST})
    set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}" ${properties})
  else()
    set(discovery)
    if(arg_DISCOVERY_TIMEOUT)
      set(discovery DISCOVERY_TIMEOUT ${arg_DISCOVERY_TIMEOUT})
    endif()
    gtest_discover_tests(${target} ${discovery} PROPERTIES ${properties})
    # Labels go on once the cases are known: gtest_discover_tests would take a
    # second label for the name of a property.
    set(labels ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
    file(WRITE ${labels} "if(DEFINED ${target}_TESTS)
  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${arg_LABELS}\")
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels})
  endif()

  if(arg_PLATFORM_FREE)
    add_test(NAME ${target}_link_no_platform
             COMMAND ${CMAKE_COMMAND} -DBINARY=$<TARGET_FILE:${target}>
                     -P ${PROJECT_SOURCE_DIR}/cmake/CheckLinks.cmake)
    set_tests_properties(${target}_link_no_platform PROPERTIES LABELS "${arg_LABELS}")
  endif()
endfunction()
