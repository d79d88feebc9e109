# Helpers that keep every module, test and benchmark declared the same way.

# kolm_module(<target> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...] [NO_UNITY])
# One static library per module folder. Headers are included from the tree
# root ("engine/foundation/memory/MEM.h", "platform/kernel/detail/kernel.h").
function(kolm_module target)
  cmake_parse_arguments(M "NO_UNITY" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${target} STATIC ${M_SOURCES})
  if(NOT M_NO_UNITY)
    kolm_unity(${target} ${KOLM_UNITY_BATCH})
  endif()
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  kolm_record_module(${target})
endfunction()

# kolm_interface(<target> [DEPS ...])
# A header-only module: an INTERFACE library whose users include its headers
# from the tree root and inherit its DEPS.
function(kolm_interface target)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  add_library(${target} INTERFACE)
  target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} INTERFACE ${M_DEPS})
  kolm_record_module(${target})
endfunction()

# Records a module and its folder (the calling CMakeLists' folder) for the
# module manifest that kolm_write_module_manifest() writes and the layer check
# (scripts/check_layers.py) reads.
function(kolm_record_module target)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(folder STREQUAL "")
    set(folder ".")
  endif()
  set_property(GLOBAL APPEND PROPERTY KOLM_MODULES ${target})
  set_property(GLOBAL PROPERTY KOLM_MODULE_FOLDER_${target} ${folder})
endfunction()

# Keeps the names of a link-library list, without generator expressions and
# the ::@ markers CMake puts around entries added from another folder.
function(kolm_plain_link_names out)
  set(names ${ARGN})
  list(FILTER names EXCLUDE REGEX "^::@")
  list(FILTER names EXCLUDE REGEX "^\\$<")
  list(REMOVE_DUPLICATES names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Every target defined in <dir> and the folders below it: the targets it
# builds (BUILDSYSTEM_TARGETS) or the imported ones (IMPORTED_TARGETS).
function(kolm_targets_below out dir property)
  get_property(targets DIRECTORY ${dir} PROPERTY ${property})
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    kolm_targets_below(below ${sub} ${property})
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# kolm_link_deps(<public out> <private out> <target>): a target's link
# libraries split into the ones its users inherit and its own; its own also
# hold the targets its KOLM_HEADER_DEPS property names, whose headers it
# includes without linking them (a module the engine loads, which must not
# carry a copy of the engine).
function(kolm_link_deps public_out private_out target)
  get_target_property(type ${target} TYPE)
  get_target_property(iface ${target} INTERFACE_LINK_LIBRARIES)
  if(NOT iface)
    set(iface "")
  endif()
  kolm_plain_link_names(public ${iface})
  set(private "")
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(all ${target} LINK_LIBRARIES)
    if(NOT all)
      set(all "")
    endif()
    get_target_property(header_deps ${target} KOLM_HEADER_DEPS)
    if(header_deps)
      list(APPEND all ${header_deps})
    endif()
    kolm_plain_link_names(private ${all})
    if(public)
      list(REMOVE_ITEM private ${public})
    endif()
  endif()
  list(JOIN public " " public)
  list(JOIN private " " private)
  set(${public_out} "${public}" PARENT_SCOPE)
  set(${private_out} "${private}" PARENT_SCOPE)
endfunction()

# kolm_tree_sources(<out> <target>): the target's own files inside the tree,
# relative to the tree root, as listed before unity batching replaced them.
function(kolm_tree_sources out target)
  get_target_property(sources ${target} KOLM_TREE_SOURCES)
  if(NOT sources)
    get_target_property(sources ${target} SOURCES)
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  set(files "")
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${source})
      set(source ${dir}/${source})
    endif()
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    if(NOT relative MATCHES "^\\.\\./" AND EXISTS ${source})
      list(APPEND files ${relative})
    endif()
  endforeach()
  list(JOIN files " " files)
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# kolm_built_by_default(<out> <target>): whether the default build builds the
# target (neither it nor a folder above it is EXCLUDE_FROM_ALL).
function(kolm_built_by_default out target)
  get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
  get_target_property(dir ${target} SOURCE_DIR)
  while(NOT excluded AND dir)
    get_property(excluded DIRECTORY ${dir} PROPERTY EXCLUDE_FROM_ALL)
    get_property(dir DIRECTORY ${dir} PROPERTY PARENT_DIRECTORY)
  endwhile()
  if(excluded)
    set(${out} OFF PARENT_SCOPE)
  else()
    set(${out} ON PARENT_SCOPE)
  endif()
endfunction()

# kolm_write_module_manifest(<file>)
# Writes one line per recorded module:
#   target<TAB>folder<TAB>public deps<TAB>private deps<TAB>files
# and one line per other target with files of the tree: @executable for the
# programs (test, benchmark and tool programs, loadable modules), @library
# for the static libraries of the test and benchmark kits:
#   @executable or @library<TAB>target<TAB>public deps<TAB>private deps<TAB>files
# folders and files relative to the tree root, deps and files separated by
# spaces. The deps are the targets' link libraries as they stand when this
# runs, so call it after every add_subdirectory (later target_link_libraries
# calls count). Deps that are not in the manifest (Threads::Threads,
# ZLIB::ZLIB, ...) are written as they are.
#
# Also writes <file without .txt>_libraries.txt at generate time: the static
# library file of every target above that has one, for the check of linked
# symbols after the build.
function(kolm_write_module_manifest file)
  get_property(modules GLOBAL PROPERTY KOLM_MODULES)
  set(text "# Kolm module manifest: target, folder, public deps, private deps, files (tab-separated)\n")
  set(libraries "")
  foreach(m IN LISTS modules)
    get_property(folder GLOBAL PROPERTY KOLM_MODULE_FOLDER_${m})
    kolm_link_deps(public private ${m})
    kolm_tree_sources(files ${m})
    string(APPEND text "${m}\t${folder}\t${public}\t${private}\t${files}\n")
    get_target_property(type ${m} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      string(APPEND libraries "${m}\t$<TARGET_FILE:${m}>\n")
    endif()
  endforeach()
  kolm_targets_below(targets ${CMAKE_SOURCE_DIR} BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(t IN_LIST modules OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
      continue()
    endif()
    kolm_tree_sources(files ${t})
    if(files STREQUAL "")
      continue()
    endif()
    kolm_link_deps(public private ${t})
    if(NOT type STREQUAL "STATIC_LIBRARY")
      string(APPEND text "@executable\t${t}\t${public}\t${private}\t${files}\n")
    else()
      string(APPEND text "@library\t${t}\t${public}\t${private}\t${files}\n")
      kolm_built_by_default(built ${t})
      if(built)
        string(APPEND libraries "${t}\t$<TARGET_FILE:${t}>\n")
      endif()
    endif()
  endforeach()
  # Written only when it changes, so the file's time says when the module
  # graph last changed.
  file(WRITE ${file}.tmp "${text}")
  file(COPY_FILE ${file}.tmp ${file} ONLY_IF_DIFFERENT)
  file(REMOVE ${file}.tmp)
  string(REGEX REPLACE "\\.txt$" "" stem ${file})
  file(GENERATE OUTPUT ${stem}_libraries.txt CONTENT "${libraries}")
endfunction()

# The precompiled test prelude (tests/kit/test_prelude.h) saves about two
# seconds of every test file, but the precompiled file records the folder it
# was built in, so every test file would miss the compiler cache in a clone
# in another folder (as CI builds right after a session). It is used when the
# cache is not: ccache missing, or CCACHE_DISABLE set when the tree is
# configured; otherwise the prelude is a plain forced include.
if(CCACHE_PROGRAM AND "$ENV{CCACHE_DISABLE}" STREQUAL "")
  set(kolm_pch_default OFF)
else()
  set(kolm_pch_default ON)
endif()
option(KOLM_TEST_PCH "Precompile the test prelude" ${kolm_pch_default})

# kolm_test_cost(<test>): CTest starts the tests of highest COST first, so
# that on few cores the longest programs do not run alone at the end of a run.
# A fresh tree has no timings of its own yet (CTest keeps them after its first
# run), so tests/test_costs.txt gives the seconds of each long test from a
# measured run; a test it does not list costs nothing and starts late.
file(STRINGS ${CMAKE_SOURCE_DIR}/tests/test_costs.txt kolm_cost_lines REGEX "^[A-Za-z0-9_]+[ \t]+[0-9.]+")
foreach(line IN LISTS kolm_cost_lines)
  string(REGEX MATCH "^([A-Za-z0-9_]+)[ \t]+([0-9.]+)" m "${line}")
  set(KOLM_TEST_COST_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()
function(kolm_test_cost test)
  if(DEFINED KOLM_TEST_COST_${test})
    set_tests_properties(${test} PROPERTIES COST ${KOLM_TEST_COST_${test}})
  endif()
endfunction()

# kolm_test(<name> LABEL <label> SOURCES ... [DEPS ...] [THREADED] [NO_UNITY] [SHARDS n])
# One GoogleTest program per module, run by CTest as one entry that carries
# the label, so that `ctest -L <label>` runs one module and `ctest -R <name>`
# one program; a failing case shows its name and output in the program's
# output. Death tests re-run the program for themselves (the threadsafe
# style), since an earlier case of the same process may have left threads.
# Each run writes its report to <build>/test-results/<name>.xml, from which
# scripts/run-tests.sh counts the cases run. THREADED programs also carry the
# label "threads" and are built again under ThreadSanitizer by `make test`.
# Test programs share the test prelude and are unity-built unless
# NO_UNITY says their files cannot share a translation unit.
function(kolm_test name)
  cmake_parse_arguments(T "THREADED;NO_UNITY" "SHARDS" "LABEL;SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  kolm_test_code(${name})
  target_link_libraries(${name} PRIVATE ${T_DEPS} kolm_test_kit GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(KOLM_TEST_PCH)
    target_precompile_headers(${name} REUSE_FROM kolm_test_pch)
  else()
    target_compile_options(${name} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/kit/test_prelude.h)
  endif()
  if(NOT T_NO_UNITY)
    kolm_unity(${name} ${KOLM_TEST_UNITY_BATCH})
  endif()
  set(labels ${T_LABEL})
  if(T_THREADED)
    list(APPEND labels threads)
    set_property(GLOBAL APPEND PROPERTY KOLM_THREADED_TESTS ${name})
  endif()
  # SHARDS <n>: a long program runs as n CTest entries side by side,
  # <name>_<i>of<n>, each GoogleTest's shard i of n with a report of its own
  # (every case runs, and is counted, in exactly one of them).
  if(T_SHARDS GREATER 1)
    math(EXPR last "${T_SHARDS} - 1")
    foreach(shard RANGE ${last})
      math(EXPR number "${shard} + 1")
      set(entry ${name}_${number}of${T_SHARDS})
      add_test(NAME ${entry} COMMAND ${name} --gtest_death_test_style=threadsafe
               --gtest_output=xml:${CMAKE_BINARY_DIR}/test-results/${entry}.xml)
      set_tests_properties(${entry} PROPERTIES LABELS "${labels}"
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${shard}")
      kolm_test_cost(${entry})
    endforeach()
    return()
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_death_test_style=threadsafe
           --gtest_output=xml:${CMAKE_BINARY_DIR}/test-results/${name}.xml)
  set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  kolm_test_cost(${name})
endfunction()

# The test programs' own code (test files, fuzz targets, the test kits) may be
# compiled with other optimisation than the engine: the sanitizer trees build
# it at -O0, where GoogleTest's assertion macros cost a third of what they
# cost at -O1, while the engine code the tests drive keeps the tree's -O1.
#
# Under UndefinedBehaviorSanitizer the test code also goes without the null,
# alignment and dynamic-type checks in the functions that the tests' folders,
# GoogleTest and the standard library define (cmake/test_code_checks.ignore
# says what that loses): they were most of a test batch's sanitizer code, up
# to a fifth of its compile time. The engine's own functions keep them, in a test
# file too. The list is named by its path from the build folder, the folder
# ninja compiles in, so that the command reads the same in every clone, and
# under the option's older name, the one the compiler cache knows: it then
# hashes the list's text, and a changed list compiles the tests again.
set(KOLM_TEST_OPTIMIZE "" CACHE STRING "Optimisation flag of the test programs' own code (empty: the tree's)")
# The sanitizer trees also build the test code without debug information
# (-g0), an eighth of a test batch's compile time: a sanitizer's report then
# names a test function without its line, while the engine's frames keep
# theirs and GoogleTest's own messages keep their file and line.
set(KOLM_TEST_DEBUG "" CACHE STRING "Debug information flag of the test programs' own code (empty: the tree's)")
set(kolm_test_checks_ignore "")
if(KOLM_SANITIZE MATCHES "undefined" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  file(RELATIVE_PATH kolm_test_checks_ignore ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}/cmake/test_code_checks.ignore)
  set(kolm_test_checks_ignore -fsanitize-blacklist=${kolm_test_checks_ignore})
endif()
function(kolm_test_code target)
  if(KOLM_TEST_OPTIMIZE)
    target_compile_options(${target} PRIVATE ${KOLM_TEST_OPTIMIZE})
  endif()
  if(KOLM_TEST_DEBUG)
    target_compile_options(${target} PRIVATE ${KOLM_TEST_DEBUG})
  endif()
  if(kolm_test_checks_ignore)
    target_compile_options(${target} PRIVATE ${kolm_test_checks_ignore})
  endif()
endfunction()

# kolm_unity(<target> <batch>): compiles the target's files in batches of up
# to <batch> files, one translation unit per batch, which saves parsing the
# same headers again and again. Files of one target must then not define the
# same names at file scope (anonymous namespaces included).
#
# A module's batch holds sixteen files: in the sanitizer trees a batch of
# sixteen took a tenth to a fifth less CPU than two of eight. A test
# program's holds eight: its files are mostly code generation of their test
# bodies and registrations, which a larger batch does not share, and a batch
# of sixteen test files sometimes took longer than two of eight.
#
# The batch files are written here rather than by CMake's own unity build,
# which includes each file by its absolute path: a batch's text would then
# differ from clone to clone, and the compiler cache could not find it by its
# text (it would preprocess every batch of a clone in another folder to find
# it). Ours include each file by its path from the tree root. Batches are made
# at the end of the folder, so that kolm_no_unity() may come after the target.
option(KOLM_UNITY "Unity builds of the modules and test programs" ON)
set(KOLM_UNITY_BATCH 16)
set(KOLM_TEST_UNITY_BATCH 8)
function(kolm_unity target batch)
  if(KOLM_UNITY)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL kolm_unity_batches [[${target}]] ${batch})")
    # In a batch a file's own types look like a header's to the compiler,
    # which then warns about classes built on types of its anonymous namespace.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# Replaces the target's C++ files by batch files of up to <batch> of them, in
# their order; a file listed in kolm_no_unity(), one with compile settings of
# its own, or one outside the tree compiles alone.
function(kolm_unity_batches target batch)
  get_target_property(sources ${target} SOURCES)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(folder ${binary_dir}/CMakeFiles/${target}.dir/Unity)
  set(kept "")
  set(batch_text "")
  set(batch_size 0)
  set(batch_index 0)
  foreach(source IN LISTS sources)
    set(path ${source})
    if(NOT IS_ABSOLUTE ${path})
      set(path ${CMAKE_CURRENT_SOURCE_DIR}/${path})
    endif()
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
    set(alone OFF)
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$" OR relative MATCHES "^\\.\\./")
      set(alone ON)
    else()
      foreach(property SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES)
        get_source_file_property(value ${source} ${property})
        if(value)
          set(alone ON)
        endif()
      endforeach()
    endif()
    if(alone)
      list(APPEND kept ${source})
      continue()
    endif()
    string(APPEND batch_text "#include \"${relative}\"\n")
    math(EXPR batch_size "${batch_size} + 1")
    if(batch_size EQUAL batch)
      kolm_unity_write(${folder}/unity_${batch_index}.cxx "${batch_text}")
      list(APPEND kept ${folder}/unity_${batch_index}.cxx)
      math(EXPR batch_index "${batch_index} + 1")
      set(batch_text "")
      set(batch_size 0)
    endif()
  endforeach()
  if(batch_size GREATER 0)
    kolm_unity_write(${folder}/unity_${batch_index}.cxx "${batch_text}")
    list(APPEND kept ${folder}/unity_${batch_index}.cxx)
  endif()
  # The layer check reads the files themselves, not the batches.
  set_property(TARGET ${target} PROPERTY KOLM_TREE_SOURCES ${sources})
  set_property(TARGET ${target} PROPERTY SOURCES ${kept})
  # The batch files name their files from the tree root.
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()

# Writes a batch file only when its text changes, so that a configure step
# does not rebuild batches whose files stayed the same.
function(kolm_unity_write file text)
  kolm_write_if_changed(${file} "/* A unity batch of cmake/Kolm.cmake: its files from the tree root. */\n${text}")
endfunction()

# kolm_bench(<name> SOURCES ... [DEPS ...])
function(kolm_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_DEPS} kolm_bench_kit benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# Adds every direct subfolder of <root> (and of <root>/<sub> for nested
# groups such as engine/rendering/...) that has a CMakeLists.txt.
function(kolm_add_module_folders root)
  file(GLOB children CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/${root} ${CMAKE_SOURCE_DIR}/${root}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_SOURCE_DIR}/${root}/${child}/CMakeLists.txt)
      add_subdirectory(${CMAKE_SOURCE_DIR}/${root}/${child} ${CMAKE_BINARY_DIR}/${root}/${child})
    endif()
  endforeach()
endfunction()

# kolm_module_glob(<target> [DEPS ...] [PRIVATE_DEPS ...])
# A module whose sources are every .cpp of its folder.
function(kolm_module_glob target)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  kolm_module(${target} SOURCES ${sources} ${ARGN})
endfunction()

# kolm_test_glob(<name> LABEL <label> [DEPS ...]): every .cpp of the folder.
function(kolm_test_glob name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  kolm_test(${name} SOURCES ${sources} ${ARGN})
endfunction()

# kolm_fuzz(<name> LABEL <label> SOURCES ... [DEPS ...] [MUTATIONS n])
# A fuzz target defines LLVMFuzzerTestOneInput and may define
# KolmFuzzSeeds() to hand the driver its seed inputs (built with the record
# writers, so no binary fixtures are checked in). Built with the ordinary
# compilers it links the replay driver of tests/kit: `make test` runs every
# seed and a fixed number of mutations of them (2,000 unless MUTATIONS gives
# fewer for a target whose every input is costly); by hand it also takes
# --seed=N, --input=FILE and --write=N (README.md). Configured with clang and
# -DKOLM_LIBFUZZER=ON it becomes a real libFuzzer program.
option(KOLM_LIBFUZZER "Build fuzz targets with libFuzzer (clang only)" OFF)
function(kolm_fuzz name)
  cmake_parse_arguments(F "" "LABEL;MUTATIONS" "SOURCES;DEPS" ${ARGN})
  if(NOT F_MUTATIONS)
    set(F_MUTATIONS 2000)
  endif()
  add_executable(${name} ${F_SOURCES})
  kolm_test_code(${name})
  # The test kits' headers (tests/kit) build their seeds.
  target_link_libraries(${name} PRIVATE ${F_DEPS} kolm_test_kit)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  if(KOLM_LIBFUZZER)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/kit/fuzz_seeds_main.cpp)
  else()
    target_link_libraries(${name} PRIVATE kolm_fuzz_driver)
    add_test(NAME ${name} COMMAND ${name} --mutations=${F_MUTATIONS})
    set_tests_properties(${name} PROPERTIES LABELS "${F_LABEL};fuzz")
    kolm_test_cost(${name})
  endif()
endfunction()

# kolm_no_unity(<file> ...): files of this folder that define at file scope a
# name another file of the same target defines too; they compile alone.
function(kolm_no_unity)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# kolm_header_check(<target> ROOT <folder> HEADERS <file> ... [EXCLUDE_FROM_ALL]
#                   [SHARED_OUTSIDE ON|OFF] [MIN_GROUP n])
# Each header compiles on its own: one small file per header that includes it
# alone (by its path from ROOT) and nothing else, so a header that leans on
# what its includers included before it fails here. Each file takes the
# include folders and definitions of the module whose folder holds the header
# (the test kit's for tests/kit). What the pass proves does not depend on the
# sanitizers or on debug information, so it builds without them, at -O0: it
# parses and checks, and generates next to nothing.
#
# The files compile to objects, which are the stamps: an incremental build
# compiles again only the files of headers that changed or include one that
# did, and the compiler cache answers the rest in a fresh clone (it does not
# cache a syntax-only run).
#
# A lone header's compile is mostly the parsing of what it includes: outside
# headers (the standard library, GoogleTest) and other tree headers, parsed
# again for each header. With SHARED_OUTSIDE (the default where the test
# prelude is precompiled: no compiler cache) the headers are grouped
# (scripts/header_groups.py) and each group shares one precompiled set of
# outside and tree headers that every member includes anyway, itself or
# through its includes: a member that leans on an includer for a tree header
# or an outside header that its own includes do not bring still fails. Only
# headers whose modules have the same include folders and definitions share
# a set (kolm_compile_settings_key), and the set is built with them. An
# outside set that fewer than MIN_GROUP (4) headers name exactly is not
# worth its precompiled header. A tree configured this way runs the
# configure step again when a header changes, since a header's includes
# decide its group.
function(kolm_header_check target)
  cmake_parse_arguments(H "EXCLUDE_FROM_ALL" "ROOT;SHARED_OUTSIDE;MIN_GROUP" "HEADERS" ${ARGN})
  if(NOT DEFINED H_SHARED_OUTSIDE)
    set(H_SHARED_OUTSIDE ${KOLM_TEST_PCH})
  endif()
  if(NOT H_MIN_GROUP)
    set(H_MIN_GROUP 4)
  endif()
  get_property(modules GLOBAL PROPERTY KOLM_MODULES)
  foreach(m IN LISTS modules)
    get_property(folder GLOBAL PROPERTY KOLM_MODULE_FOLDER_${m})
    set(owner_${folder} ${m})
  endforeach()
  if(TARGET kolm_test_kit)
    set(owner_tests/kit kolm_test_kit)
  endif()
  foreach(header IN LISTS H_HEADERS)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}/${header}.cpp)
    kolm_write_if_changed(${file} "#include \"${header}\"\n")
    # The module whose folder is the longest prefix of the header's path.
    get_filename_component(folder ${header} DIRECTORY)
    while(NOT folder STREQUAL "" AND NOT DEFINED owner_${folder})
      get_filename_component(folder ${folder} DIRECTORY)
    endwhile()
    set(hc_owner_${header} "")
    if(H_ROOT STREQUAL CMAKE_SOURCE_DIR AND DEFINED owner_${folder})
      set(owner ${owner_${folder}})
      set(hc_owner_${header} ${owner})
      set_source_files_properties(${file} PROPERTIES
        INCLUDE_DIRECTORIES "$<TARGET_PROPERTY:${owner},INCLUDE_DIRECTORIES>"
        COMPILE_DEFINITIONS "$<TARGET_PROPERTY:${owner},COMPILE_DEFINITIONS>")
    endif()
  endforeach()

  set(kolm_hc_groups "")
  set(kolm_hc_plain_headers ${H_HEADERS})
  if(H_SHARED_OUTSIDE)
    # Each header with the settings key of its owning module: only headers
    # whose keys agree share a precompiled header.
    set(listing "")
    foreach(header IN LISTS H_HEADERS)
      set(key "")
      if(hc_owner_${header})
        kolm_compile_settings_key(key ${hc_owner_${header}} ${H_ROOT})
      endif()
      string(APPEND listing "${key}\t${header}\n")
    endforeach()
    set(listing_file ${CMAKE_CURRENT_BINARY_DIR}/${target}/headers.txt)
    kolm_write_if_changed(${listing_file} "${listing}")
    set(groups_file ${CMAKE_CURRENT_BINARY_DIR}/${target}/groups.cmake)
    execute_process(COMMAND ${KOLM_PYTHON} ${CMAKE_SOURCE_DIR}/scripts/header_groups.py
                            ${H_ROOT} ${groups_file} ${H_MIN_GROUP} ${listing_file}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "scripts/header_groups.py failed (${status})")
    endif()
    include(${groups_file})
    set(watched "")
    foreach(header IN LISTS H_HEADERS)
      list(APPEND watched ${H_ROOT}/${header})
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${watched} ${CMAKE_SOURCE_DIR}/scripts/header_groups.py)
  endif()

  # One object library per group and one for the rest, built by <target>.
  if(H_EXCLUDE_FROM_ALL)
    add_custom_target(${target})
  else()
    add_custom_target(${target} ALL)
  endif()
  set(parts "")
  foreach(group IN LISTS kolm_hc_groups)
    list(APPEND parts "${group}")
  endforeach()
  if(kolm_hc_plain_headers)
    list(APPEND parts plain)
    set(kolm_hc_group_plain_headers ${kolm_hc_plain_headers})
  endif()
  foreach(part IN LISTS parts)
    set(sources "")
    foreach(header IN LISTS kolm_hc_group_${part}_headers)
      list(APPEND sources ${CMAKE_CURRENT_BINARY_DIR}/${target}/${header}.cpp)
    endforeach()
    set(library ${target}_${part})
    add_library(${library} OBJECT ${sources})
    set_target_properties(${library} PROPERTIES EXCLUDE_FROM_ALL ON)
    target_include_directories(${library} PRIVATE ${H_ROOT})
    get_target_property(options ${library} COMPILE_OPTIONS)
    if(options)
      list(FILTER options EXCLUDE REGEX "^-f(no-)?sanitize|^-fno-omit-frame-pointer$")
      set_property(TARGET ${library} PROPERTY COMPILE_OPTIONS ${options})
    endif()
    target_compile_options(${library} PRIVATE -O0 -g0)
    if(NOT part STREQUAL "plain")
      # The precompiled header is parsed with the settings of the module that
      # owns the group's first header; its members' modules have the same
      # include folders and definitions (their settings keys agree).
      list(GET kolm_hc_group_${part}_headers 0 first)
      if(hc_owner_${first})
        set_target_properties(${library} PROPERTIES
          INCLUDE_DIRECTORIES "${H_ROOT};$<TARGET_PROPERTY:${hc_owner_${first}},INCLUDE_DIRECTORIES>"
          COMPILE_DEFINITIONS "$<TARGET_PROPERTY:${hc_owner_${first}},COMPILE_DEFINITIONS>")
      endif()
      target_precompile_headers(${library} PRIVATE ${kolm_hc_group_${part}_pch})
    endif()
    add_dependencies(${target} ${library})
  endforeach()
endfunction()

# kolm_compile_settings_key(<out> <target> <root>): the include folders and
# definitions that a file compiled with the target's settings gets (its own
# and those its link libraries pass on, transitively), sorted, without the
# compiler's own include folders and <root>, as one string. Two targets with
# the same key compile a header the same way.
function(kolm_compile_settings_key out target root)
  get_property(key GLOBAL PROPERTY KOLM_SETTINGS_KEY_${target})
  if(NOT key)
    get_target_property(type ${target} TYPE)
    set(items "")
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS LINK_LIBRARIES)
        get_target_property(values ${target} ${property})
        if(values)
          if(property STREQUAL "LINK_LIBRARIES")
            set(links ${values})
          else()
            list(APPEND items ${values})
          endif()
        endif()
      endforeach()
    endif()
    kolm_plain_link_names(links ${links})
    get_property(imported GLOBAL PROPERTY KOLM_IMPORTED_TARGETS)
    if(NOT imported)
      kolm_targets_below(imported ${CMAKE_SOURCE_DIR} IMPORTED_TARGETS)
      set_property(GLOBAL PROPERTY KOLM_IMPORTED_TARGETS "${imported};")
    endif()
    set(seen "")
    while(links)
      list(POP_FRONT links link)
      if(link IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${link})
      if(NOT TARGET ${link})
        # An imported target of another folder, whose settings cannot be
        # read from here, stands for them by its name; a plain library
        # (dl, m) brings none.
        if(link IN_LIST imported)
          list(APPEND items "link:${link}")
        endif()
        continue()
      endif()
      foreach(property INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS)
        get_target_property(values ${link} ${property})
        if(values)
          list(APPEND items ${values})
        endif()
      endforeach()
      get_target_property(more ${link} INTERFACE_LINK_LIBRARIES)
      if(more)
        kolm_plain_link_names(more ${more})
        list(APPEND links ${more})
      endif()
    endwhile()
    list(REMOVE_DUPLICATES items)
    list(REMOVE_ITEM items ${root} ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
    list(SORT items)
    string(REPLACE ";" "|" key "settings:${items}")
    set_property(GLOBAL PROPERTY KOLM_SETTINGS_KEY_${target} "${key}")
  endif()
  set(${out} "${key}" PARENT_SCOPE)
endfunction()

# Writes a file only when its text changes, so that a configure step does not
# make the build compile it again.
function(kolm_write_if_changed file text)
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${file} "${text}")
endfunction()
