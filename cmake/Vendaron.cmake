# One static library per source folder. Sources are picked up by glob so that
# adding a file never needs an edit here.
set(VENDARON_PCH_HEADERS
  <QtCore/QString> <QtCore/QVariant> <QtCore/QList> <QtCore/QHash> <QtCore/QDateTime>
  <QtCore/QFile> <QtCore/QDir> <QtWidgets/QWidget> <QtWidgets/QDialog> <vector> <memory> <functional>)

# Every library compiles with the same Qt modules and flags, so one precompiled header,
# built once, serves them all (a header per library cost about 20 s of a core each).
set(VENDARON_QT_LIBS Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql Qt6::PrintSupport Qt6::Network)
# Written only when its text changes, so that configuring again (every ./run.sh does) leaves
# the build as it is.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/vendaron_pch.cpp CONTENT "// precompiled header holder\n")
add_library(vendaron_pch STATIC ${CMAKE_BINARY_DIR}/vendaron_pch.cpp)
set_target_properties(vendaron_pch PROPERTIES AUTOMOC OFF AUTORCC OFF)
target_link_libraries(vendaron_pch PUBLIC ${VENDARON_QT_LIBS})
target_precompile_headers(vendaron_pch PRIVATE ${VENDARON_PCH_HEADERS})

# The unity build (VENDARON_UNITY_BUILD, see CMakeLists.txt) of a target: its sources compile in
# batches of VENDARON_UNITY_BATCH files, each batch one translation unit that reads the headers
# once. The files of a batch then share one scope, where two file-local names of the same spelling
# (in an anonymous namespace, static, or a macro) would clash or, worse, where one file's overload
# would be chosen in another, or where one file's `using namespace` would open names in the
# files after it. So a file that defines a file-local name an earlier file of the target defines,
# or that opens a namespace for the whole file, compiles on its own: new files are sorted the
# same way, without a list to keep.
# The names are read from the lines that start at the first column (the code's layout: a
# function's braces, a type's and a namespace's stand there; `} // namespace` ends a namespace).
function(vendaron_unity target)
  if(NOT VENDARON_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VENDARON_UNITY_BATCH})
  # every file of a batch is an included one, where GCC would warn of each test whose fixture
  # lives in an anonymous namespace, as it does of a header's
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  get_target_property(_sources ${target} SOURCES)
  set(_seen "")
  foreach(_file IN LISTS _sources)
    if(NOT _file MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(_path ${_file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(STRINGS ${_path} _lines REGEX "^(#define |[A-Za-z_{}])")
    set(_names "")
    set(_alone FALSE)
    # what the lines read so far have opened: a named namespace (n), an anonymous one (a), or a
    # function's or type's body (b)
    set(_open "")
    foreach(_line IN LISTS _lines)
      if(_line MATCHES "^#define ([A-Za-z_][A-Za-z0-9_]*)")
        list(APPEND _names ${CMAKE_MATCH_1})
        continue()
      elseif(_line MATCHES "^using namespace ")
        # the names it opens would stay open in the files after it
        set(_alone TRUE)
        break()
      elseif(_line MATCHES "^namespace \\{")
        if(NOT _line MATCHES "\\}")
          string(APPEND _open "a")
        endif()
        continue()
      elseif(_line MATCHES "^namespace [A-Za-z_][A-Za-z0-9_:]* \\{")
        string(APPEND _open "n")
        continue()
      elseif(_line MATCHES "^}")
        string(REGEX REPLACE ".$" "" _open "${_open}")
        continue()
      elseif(_open MATCHES "b$")
        continue()
      endif()
      set(_local FALSE)
      if(_open MATCHES "a" OR _line MATCHES "^static ")
        set(_local TRUE)
      endif()
      if(_line MATCHES "\\{ *$" OR _line MATCHES "^{")
        string(APPEND _open "b")
      endif()
      if(NOT _local OR _line MATCHES "^enum *[:{]")
      elseif(_line MATCHES "^using ([A-Za-z_][A-Za-z0-9_]*) =")
        list(APPEND _names ${CMAKE_MATCH_1})
      elseif(_line MATCHES "^(struct|class|enum class|enum|union) ([A-Za-z_][A-Za-z0-9_]*)[^;]*$")
        list(APPEND _names ${CMAKE_MATCH_2})
      elseif(_line MATCHES "^[A-Za-z_][A-Za-z0-9_:<>,*& ]*[ *&]([A-Za-z_][A-Za-z0-9_]*)\\(")
        list(APPEND _names ${CMAKE_MATCH_1})
      elseif(_line MATCHES "^[A-Za-z_][A-Za-z0-9_:<>,*& ]*[ *&]([A-Za-z_][A-Za-z0-9_]*) *(\\[[^=]*)?(=|\\{)")
        list(APPEND _names ${CMAKE_MATCH_1})
      endif()
    endforeach()
    foreach(_name IN LISTS _names)
      if(_name IN_LIST _seen)
        message(VERBOSE "${target}: ${_file} compiles on its own (${_name})")
        set(_alone TRUE)
        break()
      endif()
    endforeach()
    if(_alone)
      set_source_files_properties(${_path} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    else()
      list(APPEND _seen ${_names})
    endif()
  endforeach()
endfunction()

# The server engine of the data layer (PostgreSQL's client library).
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
# The server's own parser as a library (libpg_query, no pkg-config file): an operator's free
# query is read by it before anything of it reaches the server.
find_path(PG_QUERY_INCLUDE_DIR pg_query.h REQUIRED)
find_library(PG_QUERY_LIBRARY NAMES pg_query REQUIRED)
if(NOT TARGET PgQuery::PgQuery)
  add_library(PgQuery::PgQuery UNKNOWN IMPORTED)
  set_target_properties(PgQuery::PgQuery PROPERTIES IMPORTED_LOCATION "${PG_QUERY_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${PG_QUERY_INCLUDE_DIR}")
endif()

# QT names the Qt modules a window-free library links (Core, Gui, Sql, Network): without it a
# library links every module the windows use. A window-free library compiles without the
# shared precompiled header, which holds the widget headers.
function(vendaron_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;QT" ${ARGN})
  if(ARG_QT)
    list(TRANSFORM ARG_QT PREPEND "Qt6::" OUTPUT_VARIABLE _qt)
  else()
    set(_qt ${VENDARON_QT_LIBS})
  endif()
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  # a business folder's window-free rules (vendaron_rules, below) are a library of their own,
  # which the folder's screens link
  get_property(_rules GLOBAL PROPERTY VENDARON_RULES_FILES_${dir})
  if(_rules)
    list(REMOVE_ITEM _src ${_rules})
    get_property(_rules_library GLOBAL PROPERTY VENDARON_RULES_LIBRARY_${dir})
    list(APPEND ARG_DEPS ${_rules_library})
  endif()
  list(FILTER _src INCLUDE REGEX "\\.cpp$")
  if(NOT _src)
    # a folder whose screens are not written yet
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  if(_rules)
    list(REMOVE_ITEM _src ${_rules})
  endif()
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${_qt})
  if(NOT ARG_QT)
    target_precompile_headers(${name} REUSE_FROM vendaron_pch)
  endif()
  vendaron_unity(${name})
endfunction()

# The window-free rules of a business folder: the files named in FILES (each name stands for
# its .h and .cpp), a library that links no Qt Widgets and that the folder's screens library
# (vendaron_library of the same folder, which must come after) links. None of its files
# includes a widget header or a screen's header, nor shows a message box: it asks its questions
# through the screen's interface and returns its outcome (tests/core/test_layering.cpp reads
# these lists and keeps them so).
function(vendaron_rules name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;FILES" ${ARGN})
  set(_src "")
  foreach(_file ${ARG_FILES})
    set(_found FALSE)
    foreach(_ext h cpp)
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${_file}.${_ext})
        list(APPEND _src ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${_file}.${_ext})
        set(_found TRUE)
      endif()
    endforeach()
    if(NOT _found)
      message(FATAL_ERROR "${name}: no ${dir}/${_file}.h or .cpp")
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY VENDARON_RULES_FILES_${dir} ${_src})
  set_property(GLOBAL PROPERTY VENDARON_RULES_LIBRARY_${dir} ${name})
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Qt6::Core Qt6::Gui Qt6::Sql)
  vendaron_unity(${name})
endfunction()

# One test program per tests/ folder. ctest runs a program as a few shards: each shard is
# one process that runs every n-th test (GoogleTest's GTEST_TOTAL_SHARDS/GTEST_SHARD_INDEX),
# so the offscreen application and the PostgreSQL templates are set up once per shard, not
# once per test. A program that touches a database (DATABASE) runs on both engines; its
# shards are named "<engine>.<program>.<k>/<n>" ("sqlite.test_stock.2/5"), the others
# "<program>.<k>/<n>". --vendaron-engine=… tells the test main which engine to use (the
# PostgreSQL server comes from libpq's environment, see test.sh). A failing shard prints
# the names of its failing tests (--output-on-failure); run one test alone with
#   build/tests/test_stock --vendaron-engine=pg --gtest_filter='Suite.Name'
set(VENDARON_TESTS_PER_SHARD 25 CACHE STRING "About how many tests one ctest entry (one process) runs")
function(vendaron_tests name dir)
  cmake_parse_arguments(ARG "DATABASE" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  target_link_libraries(${name} PRIVATE vendaron_testmain ${ARG_DEPS} GTest::gtest)
  target_precompile_headers(${name} REUSE_FROM vendaron_testmain)
  vendaron_unity(${name})
  # The number of shards follows the number of tests written (a stale count only changes
  # how the tests are split: every shard count runs every test).
  set(_count 0)
  foreach(_f ${_src})
    file(STRINGS ${_f} _tests REGEX "^(TEST|TEST_F|TEST_P)\\(")
    list(LENGTH _tests _n)
    math(EXPR _count "${_count} + ${_n}")
  endforeach()
  math(EXPR _shards "(${_count} + ${VENDARON_TESTS_PER_SHARD} - 1) / ${VENDARON_TESTS_PER_SHARD}")
  if(_shards LESS 1)
    set(_shards 1)
  endif()
  set(_engines none)
  if(ARG_DATABASE)
    set(_engines sqlite pg)
  endif()
  foreach(_engine ${_engines})
    set(_prefix "")
    set(_args "")
    set(_labels ${name})
    if(NOT _engine STREQUAL "none")
      set(_prefix "${_engine}.")
      set(_args "--vendaron-engine=${_engine}")
      list(APPEND _labels ${_engine})
    endif()
    foreach(_k RANGE 1 ${_shards})
      math(EXPR _index "${_k} - 1")
      set(_test "${_prefix}${name}.${_k}/${_shards}")
      add_test(NAME ${_test} COMMAND ${name} ${_args} --gtest_brief=1)
      set_tests_properties(${_test} PROPERTIES
        ENVIRONMENT "VENDARON_SOURCE_DIR=${PROJECT_SOURCE_DIR};GTEST_TOTAL_SHARDS=${_shards};GTEST_SHARD_INDEX=${_index}"
        LABELS "${_labels}")
    endforeach()
  endforeach()
  # The tests that need a real window system (suites OnScreen…, see support/OnScreen.h) run
  # once more on a virtual X server, as "xvfb.<engine>.<program>" (label xvfb); in the
  # offscreen runs above they skip themselves.
  set(_on_screen FALSE)
  foreach(_f ${_src})
    file(STRINGS ${_f} _marks REGEX "VENDARON_ON_SCREEN\\(\\)")
    if(_marks)
      set(_on_screen TRUE)
    endif()
  endforeach()
  if(_on_screen)
    foreach(_engine ${_engines})
      set(_prefix "xvfb.")
      set(_args "")
      set(_labels xvfb ${name})
      if(NOT _engine STREQUAL "none")
        set(_prefix "xvfb.${_engine}.")
        set(_args "--vendaron-engine=${_engine}")
      endif()
      add_test(NAME ${_prefix}${name}
        COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}> ${_args} --gtest_brief=1
                "--gtest_filter=OnScreen*")
      set_tests_properties(${_prefix}${name} PROPERTIES
        ENVIRONMENT "VENDARON_SOURCE_DIR=${PROJECT_SOURCE_DIR};QT_QPA_PLATFORM=xcb"
        LABELS "${_labels}")
    endforeach()
  endif()
  if(VENDARON_SANITIZE_PASS AND name IN_LIST VENDARON_SANITIZE_PROGRAMS)
    vendaron_sanitize_twin(${name} "${_engines}" ${_shards})
  endif()
endfunction()

# The sanitizer pass (VENDARON_SANITIZE_PASS, see CMakeLists.txt): the data layer and the save
# layer compiled once more under AddressSanitizer and UBSan, as objects that come before
# every library on a twin's link line, so that the twin runs them instead of the plain ones.
set(VENDARON_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer)

# The file through which every program of the build carries its version (db/ProgramVersion.h),
# given the version in the folder that compiles it (a source's properties hold in its folder).
function(vendaron_program_version_source)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/src/db/ProgramVersion.cpp PROPERTIES
    COMPILE_DEFINITIONS VENDARON_VERSION="${PROJECT_VERSION}")
endfunction()

function(vendaron_sanitized_layers)
  if(TARGET vendaron_sanitized)
    return()
  endif()
  file(GLOB _src CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/db/*.cpp ${PROJECT_SOURCE_DIR}/src/save/*.cpp)
  add_library(vendaron_sanitized OBJECT ${_src})
  vendaron_program_version_source()
  set_target_properties(vendaron_sanitized PROPERTIES AUTOMOC OFF AUTORCC OFF)
  target_link_libraries(vendaron_sanitized PRIVATE core PkgConfig::SQLITE3 PkgConfig::LIBPQ PgQuery::PgQuery ${VENDARON_QT_LIBS})
  target_compile_options(vendaron_sanitized PRIVATE -O1 ${VENDARON_SANITIZE_FLAGS})
  target_precompile_headers(vendaron_sanitized PRIVATE ${VENDARON_PCH_HEADERS})
  vendaron_unity(vendaron_sanitized)
endfunction()

# <name>_sanitize: the test program name linked again for the sanitizer pass (objects of its
# own, the sanitized layers, the same libraries), with its shards as ctest entries named
# "sanitize.<engine>.<name>.<k>/<n>" and labelled "sanitize".
function(vendaron_sanitize_twin name engines shards)
  vendaron_sanitized_layers()
  set(_twin ${name}_sanitize)
  add_executable(${_twin} $<TARGET_OBJECTS:${name}> $<TARGET_OBJECTS:vendaron_sanitized>)
  set_target_properties(${_twin} PROPERTIES AUTOMOC OFF AUTORCC OFF)
  target_link_libraries(${_twin} PRIVATE $<TARGET_PROPERTY:${name},LINK_LIBRARIES>)
  target_link_options(${_twin} PRIVATE ${VENDARON_SANITIZE_FLAGS})
  foreach(_engine ${engines})
    set(_prefix "sanitize.")
    set(_args "")
    set(_labels sanitize ${_twin})
    if(NOT _engine STREQUAL "none")
      set(_prefix "sanitize.${_engine}.")
      set(_args "--vendaron-engine=${_engine}")
      list(APPEND _labels ${_engine})
    endif()
    foreach(_k RANGE 1 ${shards})
      math(EXPR _index "${_k} - 1")
      set(_test "${_prefix}${name}.${_k}/${shards}")
      add_test(NAME ${_test} COMMAND ${_twin} ${_args} --gtest_brief=1)
      # a finding fails the shard: a leak at exit (LeakSanitizer's exit code), any undefined
      # behaviour (UBSan stops at the first). intercept_tls_get_addr=0: the runtime of this
      # compiler takes a thread's dynamic TLS block whose address ends in 16 (modulo 4096)
      # for one with an old glibc's header and reads its bounds from the bytes before it;
      # since glibc 2.25 those bytes are anything, and the leak check at the program's end
      # then crashes scanning that range ("Tracer caught signal 11"), now and then.
      set_tests_properties(${_test} PROPERTIES
        ENVIRONMENT "VENDARON_SOURCE_DIR=${PROJECT_SOURCE_DIR};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${_index};ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
        LABELS "${_labels}")
    endforeach()
  endforeach()
endfunction()
