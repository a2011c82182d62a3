# test_batches(<out-var> <sources> <batch-size> [UNBATCHED <folder>...]
#              [FOLDER_DEFINITIONS <folder> <definition>...] [CASES <regex>])
#
# Groups test sources by their first folder under tests/ (files directly in it form the folder
# "top") and writes, for every run of up to <batch-size> files of one folder (in name order), a
# unit that includes them: units/<folder>_<n>.cpp. A folder whose files all fit in what is left of
# the unit before it joins that unit (named after its first folder): each unit costs the loading
# of the precompiled header and its own copy of the library code, several seconds even for one
# file. A file added to a folder moves only the units from that folder's on. The units name the files
# relative to the source root and are written only when their text changes, so a clone in
# another folder compiles the same text and the compiler cache can reuse the objects.
#
# Test files keep their helpers file-local (an unnamed namespace, file-level using-declarations),
# and two files of a unit often use the same helper names. So a unit first includes the headers
# each file includes, then each file's own text inside a namespace of its own: the headers are
# already there (include guards make the file's includes empty), and names a file declares, or
# brings in with "using", stay apart from the other files'. A namespace the file reopens (also
# through KSL_VAR) is reopened there too and sees the outer one's names. Included .inc tables
# expand where the file includes them.
#
# Game code names: the game's headers define the variables they use (KSL_VAR) and the scripts they
# declare (KSL_DECLARE_SCRIPT), so two headers naming the same one cannot meet in a unit; a file
# whose headers would clash with the unit's starts the next unit. A file's own script and
# constructor declarations name entries defined elsewhere, so they move out of its namespace to
# the unit's top (the macros are set aside while the file's text is read). A file defining a
# script some header declares (KSL_SCRIPT_DECLARED), or declaring an entry by hand, compiles on
# its own.
# The files of an UNBATCHED folder compile one by one. FOLDER_DEFINITIONS pairs give the units
# of one folder a compile definition of their own; such a folder shares no unit with another. CASES matches the line that starts a case
# (GoogleTest's by default; the benchmarks name theirs).
# With a batch size of 1 the sources themselves are returned.

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/KslNames.cmake)

# Sets <out> to the folder a source (relative to the folder of the call) batches with.
function(_test_batch_folder rel out)
  if(rel MATCHES "/")
    string(REGEX REPLACE "/.*" "" rel "${rel}")
  else()
    set(rel top)
  endif()
  set(${out} ${rel} PARENT_SCOPE)
endfunction()

# Writes the unit collected so far (test_batches' variables) and starts the next one.
macro(_test_batch_write_unit)
  if(NOT DEFINED index_${unit_folder})
    set(index_${unit_folder} 0)
  endif()
  set(unit ${CMAKE_CURRENT_BINARY_DIR}/units/${unit_folder}_${index_${unit_folder}}.cpp)
  file(CONFIGURE OUTPUT ${unit}
       CONTENT "// Generated: one compile unit of test files (tests/TestBatches.cmake).\n${text}" @ONLY)
  list(APPEND units ${unit})
  list(APPEND unit_folder_pairs "${unit}|${unit_folder}")
  math(EXPR index_${unit_folder} "${index_${unit_folder}} + 1")
  set(count 0)
  set(text "")
  foreach(key IN LISTS unit_keys)
    unset(origin_${key})
  endforeach()
  set(unit_keys "")
  set(unit_declarations "")
endmacro()

function(test_batches out sources size)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "CASES" "UNBATCHED;FOLDER_DEFINITIONS")
  if(NOT arg_CASES)
    set(arg_CASES "(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
  endif()
  if(size LESS_EQUAL 1)
    set(units ${sources})
    set(unit_folder_pairs "")
    foreach(src IN LISTS sources)
      file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${src})
      _test_batch_folder("${rel}" folder)
      list(APPEND unit_folder_pairs "${src}|${folder}")
    endforeach()
  else()
    list(SORT sources)
    set(units "")
    set(unit_folder_pairs "")
    set(folder_seen "")
    foreach(src IN LISTS sources)
      file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${src})
      _test_batch_folder("${rel}" folder)
      if(NOT folder IN_LIST folder_seen)
        list(APPEND folder_seen ${folder})
        set(files_${folder} "")
      endif()
      # A source without tests defines what its header declares: it compiles on its own, as
      # does a file defining a script a header declares, or declaring a game entry by hand
      # (definition and declaration must stay global), or naming its own game library (the
      # unit's headers are read before it).
      file(STRINGS ${src} tests REGEX "^[ \t]*${arg_CASES}")
      file(STRINGS ${src} global_entries
           REGEX "^([ \t]*KSL_SCRIPT_DECLARED\\(|[A-Za-z:]+[*&]? ksl_[A-Za-z0-9_]+\\(|#[ \t]*define[ \t]+KSL_LIBRARY[ \t])")
      if(NOT tests OR global_entries OR folder IN_LIST arg_UNBATCHED)
        list(APPEND units ${src})
        list(APPEND unit_folder_pairs "${src}|${folder}")
        continue()
      endif()
      file(RELATIVE_PATH from_root ${PRISMVALE_ROOT} ${src})
      list(APPEND files_${folder} ${from_root})
    endforeach()
    set(aside_macros KSL_DECLARE_SCRIPT KSL_DECLARE_CONSTRUCTOR)
    set(aside_begin "")
    set(aside_end "")
    foreach(macro IN LISTS aside_macros)
      string(APPEND aside_begin "#pragma push_macro(\"${macro}\")\n#undef ${macro}\n#define ${macro}(name)\n")
      string(APPEND aside_end "#pragma pop_macro(\"${macro}\")\n")
    endforeach()
    set(own_folders "")
    set(definitions ${arg_FOLDER_DEFINITIONS})
    while(definitions)
      list(POP_FRONT definitions def_folder def_value)
      list(APPEND own_folders ${def_folder})
    endwhile()
    set(count 0)
    set(text "")
    set(unit_keys "")
    set(unit_declarations "")
    set(unit_folder "")
    foreach(folder IN LISTS folder_seen)
      list(LENGTH files_${folder} files)
      math(EXPR total "${count} + ${files}")
      if(count GREATER 0 AND (total GREATER size OR folder IN_LIST own_folders OR unit_folder IN_LIST own_folders))
        _test_batch_write_unit()
      endif()
      foreach(file IN LISTS files_${folder})
        if(count EQUAL 0)
          set(unit_folder ${folder})
        endif()
        # The unit copies the file's includes: an edit to them must write the unit again.
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PRISMVALE_ROOT}/${file})
        file(STRINGS ${PRISMVALE_ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        list(FILTER includes EXCLUDE REGEX "\\.inc[>\"]")
        # The game names the file's headers define, and its own script declarations.
        set(names "")
        foreach(line IN LISTS includes)
          if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"((game/scripts|tests)/[^\"]+)\"" AND
             EXISTS ${PRISMVALE_ROOT}/${CMAKE_MATCH_1})
            ksl_header_names(${CMAKE_MATCH_1} header_names)
            list(APPEND names ${header_names})
          endif()
        endforeach()
        file(STRINGS ${PRISMVALE_ROOT}/${file} declarations
             REGEX "^(KSL_DECLARE_SCRIPT|KSL_DECLARE_CONSTRUCTOR)\\([A-Za-z0-9_]+\\)")
        foreach(line IN LISTS declarations)
          if(line MATCHES "^KSL_DECLARE_SCRIPT\\(([A-Za-z0-9_]+)\\)")
            list(APPEND names "s:${CMAKE_MATCH_1}=")
          endif()
        endforeach()
        set(clash FALSE)
        foreach(entry IN LISTS names)
          string(REGEX MATCH "^([^=]*)=(.*)$" entry "${entry}")
          string(REPLACE ":" "_" key "${CMAKE_MATCH_1}")
          set(origin "${CMAKE_MATCH_2}")
          if(key MATCHES "^n_")
            # Namespaces reopen; only a script of the same name meets one.
            string(REGEX REPLACE "^n_" "s_" other ${key})
          elseif(key MATCHES "^s_")
            string(REGEX REPLACE "^s_" "n_" other ${key})
          else()
            set(other "")
          endif()
          if((DEFINED origin_${key} AND NOT key MATCHES "^n_" AND NOT origin_${key} STREQUAL origin) OR
             (other AND DEFINED origin_${other}))
            set(clash TRUE)
            break()
          endif()
        endforeach()
        if(clash AND count GREATER 0)
          _test_batch_write_unit()
          set(unit_folder ${folder})
        endif()
        foreach(entry IN LISTS names)
          string(REGEX MATCH "^([^=]*)=(.*)$" entry "${entry}")
          string(REPLACE ":" "_" key "${CMAKE_MATCH_1}")
          set(origin_${key} "${CMAKE_MATCH_2}")
          list(APPEND unit_keys ${key})
        endforeach()
        list(JOIN includes "\n" includes)
        string(APPEND text "${includes}\n")
        foreach(line IN LISTS declarations)
          if(NOT line IN_LIST unit_declarations)
            list(APPEND unit_declarations "${line}")
            string(APPEND text "${line}\n")
          endif()
        endforeach()
        # A file that reopens a namespace of its headers still sees that namespace's names.
        file(STRINGS ${PRISMVALE_ROOT}/${file} opened REGEX "^namespace [A-Za-z_][A-Za-z0-9_]* {")
        list(TRANSFORM opened REPLACE "^namespace ([A-Za-z0-9_]+) {.*" "\\1")
        file(STRINGS ${PRISMVALE_ROOT}/${file} game_variables REGEX "^[ \t]*KSL_(GLOBAL_)?VAR\\(")
        if(game_variables)
          list(APPEND opened v)
        endif()
        list(REMOVE_DUPLICATES opened)
        set(reopen_outer "")
        set(reopen_inner "")
        foreach(name IN LISTS opened)
          string(APPEND reopen_outer "namespace ${name} {}\n")
          string(APPEND reopen_inner "namespace ${name} { using namespace ::${name}; }\n")
        endforeach()
        string(MAKE_C_IDENTIFIER "${file}" space)
        set(body "${reopen_outer}namespace unit_${space} {\n${reopen_inner}#include \"${file}\"\n}\n")
        if(declarations)
          set(body "${aside_begin}${body}${aside_end}")
        endif()
        string(APPEND text "${body}")
        math(EXPR count "${count} + 1")
        if(count EQUAL size)
          _test_batch_write_unit()
        endif()
      endforeach()
    endforeach()
    if(count GREATER 0)
      _test_batch_write_unit()
    endif()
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
