# Fails when BINARY links a library matching FORBIDDEN (by default: Qt and the
# OS libraries, which the core never links).
if(NOT DEFINED FORBIDDEN)
  set(FORBIDDEN "libQt|libdbus|libpulse|libsystemd")
endif()
execute_process(COMMAND ldd ${BINARY} OUTPUT_VARIABLE libraries RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ldd failed on ${BINARY}")
endif()
if(libraries MATCHES "${FORBIDDEN}")
  message(FATAL_ERROR "${BINARY} links a library it must not (${FORBIDDEN}):\n${libraries}")
endif()
message(STATUS "${BINARY} links only:\n${libraries}")
