# Small helpers shared by every folder's CMakeLists.txt.

# Compiler warnings of the house style; EXTRA adds options for one target
# (the reader library adds -Wconversion -Wsign-conversion).
function(velmar_warnings target)
  cmake_parse_arguments(ARG "" "" "EXTRA" ${ARGN})
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor ${ARG_EXTRA})
    if(VELMAR_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  elseif(MSVC)
    target_compile_options(${target} PRIVATE /W4 /permissive-)
    if(VELMAR_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  endif()
  if(VELMAR_SANITIZE)
    # Every finding stops the program, so that a test or a replay fails on it
    # instead of printing a line that nobody reads.
    target_compile_options(${target} PRIVATE -fsanitize=${VELMAR_SANITIZE}
      -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=${VELMAR_SANITIZE} -fno-sanitize-recover=all)
  endif()
endfunction()

# Collects the sources of a folder (and of the listed subfolders) into a list.
function(velmar_collect_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# One GoogleTest executable per tested folder. Every *.cpp of the folder is a
# test source. LABELS go to every discovered case.
function(velmar_add_test_folder name)
  cmake_parse_arguments(ARG "OWN_MAIN" "" "LIBS;LABELS;DIRS" ${ARGN})
  set(dirs "${CMAKE_CURRENT_SOURCE_DIR}" ${ARG_DIRS})
  velmar_collect_sources(sources ${dirs})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  velmar_warnings(${name})
  target_compile_definitions(${name} PRIVATE
    VELMAR_FIXTURES_DIR="${VELMAR_FIXTURES_DIR}"
    VELMAR_NODE_EXECUTABLE="${VELMAR_NODE_EXECUTABLE}"
    VELMAR_GLTF_VALIDATOR_DIR="${VELMAR_GLTF_VALIDATOR_DIR}"
    VELMAR_GLTF_VALIDATE_SCRIPT="${CMAKE_SOURCE_DIR}/tests/export/gltf_validate.mjs"
    VELMAR_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    VELMAR_BINARY_DIR="${CMAKE_BINARY_DIR}/bin")
  if(ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock ${ARG_LIBS})
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock ${ARG_LIBS})
  endif()
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  # Labels are set after discovery: the discovery flattens a list given as a
  # property value, so several labels would not survive it.
  set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${labels_file}"
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
endfunction()

# A static library over every source of the listed folders. A folder that has
# no sources yet still gives a linkable target.
function(velmar_add_library name)
  velmar_collect_sources(sources ${ARGN})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(NOT sources)
    set(empty "${CMAKE_BINARY_DIR}/velmar_empty_${name}.cpp")
    file(WRITE "${empty}" "// ${name} has no sources yet\n")
    set(sources "${empty}")
  endif()
  velmar_collect_sources(headers ${ARGN})
  list(FILTER headers INCLUDE REGEX "\\.h$")
  add_library(${name} STATIC ${sources} ${headers})
  velmar_warnings(${name})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# The sources of one fuzz target (classic, modern, texture, walk) without a
# main: fuzz/<Target>Fuzzer.cpp, and for the walk the reader tests' access to
# the library linked in (the application the import is pointed at).
function(velmar_fuzz_sources out target)
  string(SUBSTRING "${target}" 0 1 head)
  string(TOUPPER "${head}" head)
  string(SUBSTRING "${target}" 1 -1 tail)
  set(result "${CMAKE_SOURCE_DIR}/fuzz/${head}${tail}Fuzzer.cpp")
  if(target STREQUAL "walk")
    list(APPEND result "${CMAKE_SOURCE_DIR}/tests/skpreader/ReaderApi.cpp")
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# For the programs whose start-up counts (skp2obj and the reader library it loads): the C++
# runtime linked in, so that the loader neither maps libstdc++ nor resolves its thousands of
# symbols in every process, and the code nothing calls left out. The reader's copy stays inside
# it (it exports its entry only), so a program that loads the reader may use a runtime of its
# own. Sanitizer builds keep the shared runtime their tools expect.
# Where the linker packs relative relocations (DT_RELR: binutils 2.38, glibc 2.36), they take a
# few hundred bytes instead of 24 bytes each, which the loader reads at every start.
function(velmar_static_runtime target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT APPLE AND NOT WIN32 AND NOT VELMAR_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections)
    include(CheckLinkerFlag)
    check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" VELMAR_LINKER_PACKS_RELOCATIONS)
    if(VELMAR_LINKER_PACKS_RELOCATIONS)
      target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
    endif()
  endif()
endfunction()

# Sets out to a target of the pkg-config package's static archive where there is one (its
# headers stay the package's), else to the package's own target PkgConfig::<package>: a C
# library linked in is one shared library fewer for every process to find, map and relocate.
# The archive must be built position-independent, as Debian builds them.
function(velmar_prefer_archive out package)
  set(${out} PkgConfig::${package} PARENT_SCOPE)
  if(WIN32 OR APPLE OR TARGET velmar_${package}_archive)
    if(TARGET velmar_${package}_archive)
      set(${out} velmar_${package}_archive PARENT_SCOPE)
    endif()
    return()
  endif()
  find_library(VELMAR_${package}_ARCHIVE NAMES lib${${package}_LIBRARIES}.a
    HINTS ${${package}_LIBRARY_DIRS})
  if(VELMAR_${package}_ARCHIVE)
    add_library(velmar_${package}_archive INTERFACE)
    target_include_directories(velmar_${package}_archive SYSTEM INTERFACE
      ${${package}_INCLUDE_DIRS})
    target_link_libraries(velmar_${package}_archive INTERFACE ${VELMAR_${package}_ARCHIVE})
    set(${out} velmar_${package}_archive PARENT_SCOPE)
  endif()
endfunction()

# Sets out to the name the loader knows the shared library by (its SONAME, e.g. libspng.so.0),
# else to the file's own name.
function(velmar_soname out library)
  get_filename_component(name "${library}" NAME)
  if(CMAKE_OBJDUMP)
    execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${library}" OUTPUT_VARIABLE headers
      ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND headers MATCHES "SONAME +([^\n ]+)")
      set(name "${CMAKE_MATCH_1}")
    endif()
  endif()
  set(${out} "${name}" PARENT_SCOPE)
endfunction()
