# test_batches(<out-var> <sources> <batch-size> [UNBATCHED <folder>...]
#              [FOLDER_DEFINITIONS <folder> <definition>...])
#
# Groups test sources by their first folder under tests/ and writes, for every run of up to
# <batch-size> files of one folder (in name order), a unit that includes them: units/<folder>_<n>.cpp.
# A file added to a folder moves only that folder's later batches. The units name the files
# relative to the source root and are written only when their text changes, so a clone in
# another folder compiles the same text and the compiler cache can reuse the objects.
#
# Test files keep their helpers file-local (an unnamed namespace, file-level using-declarations),
# and two files of a unit often use the same helper names. So a unit first includes the headers
# each file includes, then each file's own text inside a namespace of its own: the headers are
# already there (include guards make the file's includes empty), and names a file declares, or
# brings in with "using", stay apart from the other files'. A namespace the file reopens is
# reopened there too and sees the outer one's names. Included .inc tables expand where the file
# includes them.
# The files of an UNBATCHED folder compile one by one. FOLDER_DEFINITIONS pairs give the units
# of one folder a compile definition of their own.
# With a batch size of 1 the sources themselves are returned.
function(test_batches out sources size)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "UNBATCHED;FOLDER_DEFINITIONS")
  if(size LESS_EQUAL 1)
    set(units ${sources})
    set(unit_folder_pairs "")
    foreach(src IN LISTS sources)
      file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${src})
      string(REGEX REPLACE "/.*" "" folder "${rel}")
      list(APPEND unit_folder_pairs "${src}|${folder}")
    endforeach()
  else()
    list(SORT sources)
    set(units "")
    set(unit_folder_pairs "")
    set(folder_seen "")
    foreach(src IN LISTS sources)
      file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${src})
      string(REGEX REPLACE "/.*" "" folder "${rel}")
      if(NOT folder IN_LIST folder_seen)
        list(APPEND folder_seen ${folder})
        set(files_${folder} "")
      endif()
      # A source without tests defines what its header declares: it compiles on its own.
      file(STRINGS ${src} tests REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
      if(NOT tests OR folder IN_LIST arg_UNBATCHED)
        list(APPEND units ${src})
        list(APPEND unit_folder_pairs "${src}|${folder}")
        continue()
      endif()
      file(RELATIVE_PATH from_root ${PRISMVALE_ROOT} ${src})
      list(APPEND files_${folder} ${from_root})
    endforeach()
    foreach(folder IN LISTS folder_seen)
      set(index 0)
      set(count 0)
      set(text "")
      list(LENGTH files_${folder} total)
      set(seen 0)
      foreach(file IN LISTS files_${folder})
        file(STRINGS ${PRISMVALE_ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        list(FILTER includes EXCLUDE REGEX "\\.inc[>\"]")
        list(JOIN includes "\n" includes)
        # A file that reopens a namespace of its headers still sees that namespace's names.
        file(STRINGS ${PRISMVALE_ROOT}/${file} opened REGEX "^namespace [A-Za-z_][A-Za-z0-9_]* {")
        list(TRANSFORM opened REPLACE "^namespace ([A-Za-z0-9_]+) {.*" "\\1")
        list(REMOVE_DUPLICATES opened)
        set(reopen_outer "")
        set(reopen_inner "")
        foreach(name IN LISTS opened)
          string(APPEND reopen_outer "namespace ${name} {}\n")
          string(APPEND reopen_inner "namespace ${name} { using namespace ::${name}; }\n")
        endforeach()
        string(MAKE_C_IDENTIFIER "${file}" space)
        string(APPEND text "${includes}\n${reopen_outer}namespace unit_${space} {\n${reopen_inner}"
                           "#include \"${file}\"\n}\n")
        math(EXPR count "${count} + 1")
        math(EXPR seen "${seen} + 1")
        if(count EQUAL size OR seen EQUAL total)
          set(unit ${CMAKE_CURRENT_BINARY_DIR}/units/${folder}_${index}.cpp)
          file(CONFIGURE OUTPUT ${unit}
               CONTENT "// Generated: one compile unit of test files (tests/TestBatches.cmake).\n${text}" @ONLY)
          list(APPEND units ${unit})
          list(APPEND unit_folder_pairs "${unit}|${folder}")
          math(EXPR index "${index} + 1")
          set(count 0)
          set(text "")
        endif()
      endforeach()
    endforeach()
  endif()
  set(definitions ${arg_FOLDER_DEFINITIONS})
  while(definitions)
    list(POP_FRONT definitions def_folder def_value)
    foreach(pair IN LISTS unit_folder_pairs)
      string(REPLACE "|" ";" pair "${pair}")
      list(GET pair 0 unit)
      list(GET pair 1 folder)
      if(folder STREQUAL def_folder)
        set_property(SOURCE ${unit} APPEND PROPERTY COMPILE_DEFINITIONS ${def_value})
      endif()
    endforeach()
  endwhile()
  set(${out} ${units} PARENT_SCOPE)
endfunction()
