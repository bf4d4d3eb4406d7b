# One static library per source folder. Sources are picked up by glob so that
# adding a file never needs an edit here.
set(VENDARON_PCH_HEADERS
  <QtCore/QString> <QtCore/QVariant> <QtCore/QList> <QtCore/QHash> <QtCore/QDateTime>
  <QtCore/QFile> <QtCore/QDir> <QtWidgets/QWidget> <QtWidgets/QDialog> <vector> <memory> <functional>)

# Every library compiles with the same Qt modules and flags, so one precompiled header,
# built once, serves them all (a header per library cost about 20 s of a core each).
set(VENDARON_QT_LIBS Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql Qt6::PrintSupport Qt6::Network)
file(WRITE ${CMAKE_BINARY_DIR}/vendaron_pch.cpp "// precompiled header holder\n")
add_library(vendaron_pch STATIC ${CMAKE_BINARY_DIR}/vendaron_pch.cpp)
set_target_properties(vendaron_pch PROPERTIES AUTOMOC OFF AUTORCC OFF)
target_link_libraries(vendaron_pch PUBLIC ${VENDARON_QT_LIBS})
target_precompile_headers(vendaron_pch PRIVATE ${VENDARON_PCH_HEADERS})

# The server engine of the data layer (PostgreSQL's client library).
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)

function(vendaron_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  list(FILTER _src INCLUDE REGEX "\\.cpp$")
  if(NOT _src)
    # a folder whose screens are not written yet
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${VENDARON_QT_LIBS})
  target_precompile_headers(${name} REUSE_FROM vendaron_pch)
endfunction()

# One test program per tests/ folder, registered with ctest by test name. A program
# that touches a database (DATABASE) runs twice, once per engine: its tests are named
# "sqlite.<suite>.<test>" and "pg.<suite>.<test>" (VENDARON_TEST_ENGINE tells the
# fixtures which; the PostgreSQL server comes from libpq's environment, see test.sh).
function(vendaron_tests name dir)
  cmake_parse_arguments(ARG "DATABASE" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  target_link_libraries(${name} PRIVATE vendaron_testmain ${ARG_DEPS} GTest::gtest)
  target_precompile_headers(${name} REUSE_FROM vendaron_testmain)
  # One variable only: the test discovery splits a list of them apart. The engine goes in
  # as an argument and the source folder is built into the test main.
  set(_env "QT_QPA_PLATFORM=offscreen")
  if(ARG_DATABASE)
    foreach(_engine sqlite pg)
      gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${_engine}."
        EXTRA_ARGS "--engine=${_engine}" PROPERTIES ENVIRONMENT "${_env}" LABELS "${_engine}")
    endforeach()
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ENVIRONMENT "${_env}")
  endif()
endfunction()
