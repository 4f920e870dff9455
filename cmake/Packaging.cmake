# How Lumelo installs and packs: every program installs itself with
# lumelo_install_program() (binary, manual page, shell completion); data/
# installs what belongs to the application as a whole (icon, AppStream
# metainfo); this file adds the package's documents and configures CPack
# for the Debian package that scripts/package.sh builds.

# The release that project(VERSION) names: its date goes into the manual
# pages, the metainfo and the package's changelog.
set(LUMELO_RELEASE_DATE 2026-12-13)
set(LUMELO_MAINTAINER "Quarnfield <lumelo@${LUMELO_WEB_HOST}>")

execute_process(COMMAND date -u -d "${LUMELO_RELEASE_DATE}" +%s
                OUTPUT_VARIABLE LUMELO_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)

# The one list of installed programs (the metainfo names them) and the target
# that builds everything the installation needs, so the package can be made
# without building the tests.
add_custom_target(lumelo_installable)
define_property(GLOBAL PROPERTY LUMELO_PROGRAMS
  BRIEF_DOCS "Programs that lumelo_install_program() installed")

# lumelo_install_program(TARGET MANUAL file.h2m [HELP_WITHOUT_ARGUMENTS]
#                        [BASH_COMPLETION file] [ZSH_COMPLETION file] [FISH_COMPLETION file])
#
# Installs the program into bin/, its manual page into man1/ and its shell
# completions where bash, zsh and fish look for them. The manual page is made
# at build time by help2man from the program's own help text (`--help`, or
# the usage it prints without arguments with HELP_WITHOUT_ARGUMENTS), and the
# MANUAL include file adds the sections the help text does not have (lines
# before its first section are help2man options, such as --name). So the help
# and the page cannot drift apart.
function(lumelo_install_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "HELP_WITHOUT_ARGUMENTS"
                        "MANUAL;BASH_COMPLETION;ZSH_COMPLETION;FISH_COMPLETION" "")
  if(NOT arg_MANUAL)
    message(FATAL_ERROR "lumelo_install_program(${target}): every installed program has a MANUAL")
  endif()
  find_program(HELP2MAN help2man REQUIRED)
  find_program(GZIP gzip REQUIRED)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()

  # help2man reads the help through this script: either stream, and "usage:"
  # read as the "Usage:" it looks for.
  set(help_args --help)
  if(arg_HELP_WITHOUT_ARGUMENTS)
    set(help_args "")
  endif()
  set(help ${CMAKE_CURRENT_BINARY_DIR}/${name}-help.sh)
  file(GENERATE OUTPUT ${help}
    CONTENT "#!/bin/sh\n\"$<TARGET_FILE:${target}>\" ${help_args} 2>&1 | sed 's/^usage:/Usage:/'\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                     WORLD_READ WORLD_EXECUTE)

  set(include ${CMAKE_CURRENT_SOURCE_DIR}/${arg_MANUAL})
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${name}.1)
  add_custom_command(OUTPUT ${page} ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${LUMELO_RELEASE_EPOCH}
            ${HELP2MAN} --no-info --include=${include}
            "--version-string=${name} ${PROJECT_VERSION}" "--source=Lumelo ${PROJECT_VERSION}"
            --output=${page} ${help}
    COMMAND ${GZIP} -9nkf ${page}
    DEPENDS ${target} ${include} ${help}
    COMMENT "Manual page ${name}(1)"
    VERBATIM)
  add_custom_target(${target}_manual ALL DEPENDS ${page}.gz)
  add_dependencies(lumelo_installable ${target} ${target}_manual)

  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  if(arg_BASH_COMPLETION)
    install(FILES ${arg_BASH_COMPLETION} RENAME ${name}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  endif()
  if(arg_ZSH_COMPLETION)
    install(FILES ${arg_ZSH_COMPLETION} RENAME _${name}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
  endif()
  if(arg_FISH_COMPLETION)
    install(FILES ${arg_FISH_COMPLETION} RENAME ${name}.fish
            DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
  endif()
  set_property(GLOBAL APPEND PROPERTY LUMELO_PROGRAMS ${name})
endfunction()

# The package's own documents: copyright and the changelog (compressed, as
# Debian keeps them).
execute_process(COMMAND date -u -R -d "${LUMELO_RELEASE_DATE}"
                OUTPUT_VARIABLE LUMELO_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in
               ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/packaging/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(lumelo_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_dependencies(lumelo_installable lumelo_changelog)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
              ${PROJECT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumelo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides RENAME lumelo
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumelo)
set(CPACK_PACKAGE_VENDOR Quarnfield)
set(CPACK_PACKAGE_CONTACT "${LUMELO_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tray application for the laptop's glowing logo light")
# CPack puts the summary in front of this, as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Lumelo switches the laptop's logo light on and off, dims it and animates it
with eight effects: steady, breathe, pulse, heartbeat, candle, beacon, music
(following the beat and loudness of what the computer plays) and agents
(showing whether coding agents are idle, working or waiting). Without a
logo LED it draws a simulated light in its own windows.
.
This package holds the tray application, its command line and lumelo://
URL handler, and lumelo-hook, which coding agents run on their events.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${LUMELO_WEB_HOST}/apps/lumelo")
# Library dependencies come from the binaries; Qt's platform plug-ins are
# loaded at run time, so no binary names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# On a Wayland desktop Qt's Wayland plug-in makes the windows native there,
# where a second launch raises them with the launcher's activation token
# (XDG_ACTIVATION_TOKEN); without it they run through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postrm)
# The removal note appears only while some agent file names lumelo-hook.
add_test(NAME postrm_advice COMMAND ${PROJECT_SOURCE_DIR}/packaging/tests/postrm_test.sh
                                    ${PROJECT_SOURCE_DIR}/packaging/postrm)
set_tests_properties(postrm_advice PROPERTIES LABELS app)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
