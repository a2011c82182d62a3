# engine_units(<out-var> <sources> <batch-size> <unit-dir> [HEADERS <prefix-regex>] [KIND <words>])
#
# Groups engine sources into compile units of up to <batch-size> files of one folder and writes
# each as <unit-dir>/<folder>_<n>.cpp, a list of includes. Most of an engine file's compile time
# is parsing the headers its folder shares; a unit parses them once. The platform layer and the
# tools compile the same way: HEADERS names the folders whose headers are read for the names
# they declare (default "runner/"), KIND what the units' first line calls the files.
#
# Engine files keep their helpers file-local (static, or an unnamed namespace), and files of one
# folder often use the same helper names, which would meet in a unit; so would a helper and a
# name that a header of another file in the unit declares. So the top-level names of each file
# and of the engine headers it includes (through their includes) are read: the names declared at
# the start of a line, and the first argument of a macro invoked there, which is how the built-in
# tables name their routines. The file's own names are those its headers do not declare, and it
# goes into the first unit of its folder where its own names meet no name of the unit's files or
# their headers, and its headers declare none of the unit's own names. Macros a file defines are
# undefined after it. A file defining a macro before a header it includes (which the macro may
# configure), or calling setjmp, compiles on its own.
#
# The units name the files relative to the source root and are written only when their text
# changes, so a clone in another folder compiles the same text and the compiler cache can reuse
# the objects. A file added to a folder moves only that folder's placements.
# With a batch size of 1 the sources themselves are returned.

set(_engine_unit_skip_words
    namespace template public private protected extern return else default case goto
    static_assert operator const constexpr static inline int void bool char auto)

# Sets <out> to the top-level names <file> declares, <macros> to the macros it defines, <headers>
# to the engine headers it includes, and <alone> to TRUE when it must compile on its own.
function(_engine_unit_names file out macros headers alone)
  # Lines as a list: list separators and brackets (which would hold lines together) replaced.
  file(READ ${file} content)
  string(REPLACE ";" "$" content "${content}")
  string(REPLACE "[" "{" content "${content}")
  string(REPLACE "]" "}" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  list(FILTER lines INCLUDE REGEX "^[A-Za-z_#]")
  set(names "")
  set(defined "")
  set(included "")
  set(define_seen FALSE)
  set(is_alone FALSE)
  # GCC's warning about locals a longjmp may clobber depends on what else the unit inlines.
  if(content MATCHES "setjmp")
    set(is_alone TRUE)
  endif()
  foreach(line IN LISTS lines)
    if(line MATCHES "^#[ \t]*include")
      if(line MATCHES "^#[ \t]*include[ \t]*\"((${_unit_headers})[^\"]+\\.h)\"")
        list(APPEND included ${CMAKE_MATCH_1})
      endif()
      # An included table (.inc) expands the file's own macros; a header would be configured.
      if(define_seen AND NOT line MATCHES "\\.inc[\">]")
        set(is_alone TRUE)
      endif()
      continue()
    elseif(line MATCHES "^#[ \t]*define[ \t]+([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND defined ${CMAKE_MATCH_1})
      set(define_seen TRUE)
      continue()
    elseif(line MATCHES "^#")
      continue()
    elseif(line MATCHES "^(struct|class|union|enum)([ \t]+class|[ \t]+struct)?[ \t]+([A-Za-z_][A-Za-z0-9_]*)")
      set(name ${CMAKE_MATCH_3})
    elseif(line MATCHES "^using[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*=")
      set(name ${CMAKE_MATCH_1})
    elseif(line MATCHES "^typedef.*\\(\\*[ \t]*([A-Za-z_][A-Za-z0-9_]*)\\)")
      set(name ${CMAKE_MATCH_1})
    elseif(line MATCHES "^typedef.*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*)[ \t]*\\$")
      set(name ${CMAKE_MATCH_1})
    elseif(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)[ \t]*\\([ \t]*([A-Za-z_][A-Za-z0-9_]*)")
      # A macro invoked at the start of a line: its first argument names what it defines.
      if(CMAKE_MATCH_1 IN_LIST _engine_unit_skip_words)
        continue()
      endif()
      set(name ${CMAKE_MATCH_2})
      # Macros whose names the caller handles itself (_unit_skip_macros, a regular expression).
      if(_unit_skip_macros)
        if(CMAKE_MATCH_1 MATCHES "^(${_unit_skip_macros})$")
          continue()
        endif()
      endif()
    elseif(line MATCHES "^([^(={$]*)[(={$]")
      # A function or variable: the last name before its parameters or initialiser.
      if(NOT CMAKE_MATCH_1 MATCHES "([A-Za-z_~][A-Za-z0-9_:~]*)[ \t*&]*$")
        continue()
      endif()
      set(name ${CMAKE_MATCH_1})
    else()
      continue()
    endif()
    if(NOT name IN_LIST _engine_unit_skip_words)
      list(APPEND names ${name})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(REMOVE_DUPLICATES defined)
  set(${out} "${names}" PARENT_SCOPE)
  set(${macros} "${defined}" PARENT_SCOPE)
  set(${headers} "${included}" PARENT_SCOPE)
  set(${alone} ${is_alone} PARENT_SCOPE)
endfunction()

# Sets <out> to the names the engine header <header> (relative to the source root) declares, and
# the engine headers it includes, through all their includes.
function(_engine_unit_header_names header out)
  string(MAKE_C_IDENTIFIER "${_unit_headers}:${header}" id)
  get_property(known GLOBAL PROPERTY _engine_unit_header_${id} SET)
  if(NOT known)
    # Set first: a header included again on the way adds nothing.
    set_property(GLOBAL PROPERTY _engine_unit_header_${id} "")
    set(names "")
    if(EXISTS ${PRISMVALE_ROOT}/${header})
      _engine_unit_names(${PRISMVALE_ROOT}/${header} names macros headers alone)
      foreach(included IN LISTS headers)
        _engine_unit_header_names(${included} included_names)
        list(APPEND names ${included_names})
      endforeach()
      list(REMOVE_DUPLICATES names)
    endif()
    set_property(GLOBAL PROPERTY _engine_unit_header_${id} "${names}")
  endif()
  get_property(names GLOBAL PROPERTY _engine_unit_header_${id})
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Sets <out> to TRUE when a name of <names> is in the list variable <list>. The names are
# matched a few at a time: a regular expression has a size limit.
function(_engine_unit_meets names list out)
  set(${out} FALSE PARENT_SCOPE)
  if("${${list}}" STREQUAL "")
    return()
  endif()
  list(LENGTH names left)
  set(first 0)
  while(first LESS left)
    list(SUBLIST names ${first} 40 some)
    math(EXPR first "${first} + 40")
    list(JOIN some "|" alternatives)
    set(matches ${${list}})
    list(FILTER matches INCLUDE REGEX "^(${alternatives})$")
    if(matches)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endwhile()
endfunction()

# Sets <out> to the names the engine headers <headers> declare, through their includes.
function(_engine_unit_declared headers out)
  set(declared "")
  foreach(header IN LISTS headers)
    _engine_unit_header_names(${header} header_names)
    list(APPEND declared ${header_names})
  endforeach()
  list(REMOVE_DUPLICATES declared)
  set(${out} "${declared}" PARENT_SCOPE)
endfunction()

# Sets rel (<src> relative to the source root) and folder (its folder as an identifier) in the
# caller, adding the folder, with no units yet, to the caller's folders.
macro(_engine_unit_folder src)
  file(RELATIVE_PATH rel ${PRISMVALE_ROOT} ${src})
  get_filename_component(dir ${rel} DIRECTORY)
  string(MAKE_C_IDENTIFIER "${dir}" folder)
  if(NOT folder IN_LIST folders)
    list(APPEND folders ${folder})
    set(units_${folder} 0)
  endif()
endmacro()

# Sets <out> to TRUE when a file's own names <own> meet the names of unit <key> (own_<key>) or
# those its files' headers declare (declared_<key>), or the unit's own names meet <declared>.
function(_engine_unit_clashes own declared key out)
  _engine_unit_meets("${own}" own_${key} clash)
  if(NOT clash)
    _engine_unit_meets("${own}" declared_${key} clash)
  endif()
  if(NOT clash)
    _engine_unit_meets("${own_${key}}" declared clash)
  endif()
  set(${out} ${clash} PARENT_SCOPE)
endfunction()

# Removes the units in <unit_dir> that an earlier grouping wrote and <result> no longer holds.
function(_engine_unit_remove_stale unit_dir result)
  file(GLOB stale ${unit_dir}/*.cpp)
  if(stale AND result)
    list(REMOVE_ITEM stale ${result})
  endif()
  if(stale)
    file(REMOVE ${stale})
  endif()
endfunction()

function(engine_units out sources size unit_dir)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "HEADERS;KIND" "")
  # Read by the name helpers above.
  set(_unit_headers runner/)
  if(arg_HEADERS)
    set(_unit_headers ${arg_HEADERS})
  endif()
  set(kind "engine files")
  if(arg_KIND)
    set(kind ${arg_KIND})
  endif()
  if(size LESS_EQUAL 1)
    set(${out} ${sources} PARENT_SCOPE)
    return()
  endif()
  list(SORT sources)
  set(result "")
  set(folders "")
  foreach(src IN LISTS sources)
    _engine_unit_names(${src} own macros headers alone)
    if(alone)
      list(APPEND result ${src})
      continue()
    endif()
    # What its headers declare the file defines for others; the rest is its own. A name of its
    # own must not meet another file's, nor a name a header of another file declares.
    _engine_unit_declared("${headers}" declared)
    if(declared)
      list(REMOVE_ITEM own ${declared})
    endif()
    _engine_unit_folder(${src})
    # The first unit of the folder with room and no clash.
    set(unit 0)
    while(unit LESS units_${folder})
      set(key ${folder}_${unit})
      if(count_${key} LESS size)
        _engine_unit_clashes("${own}" "${declared}" ${key} clash)
        if(NOT clash)
          break()
        endif()
      endif()
      math(EXPR unit "${unit} + 1")
    endwhile()
    set(key ${folder}_${unit})
    if(unit EQUAL units_${folder})
      math(EXPR units_${folder} "${unit} + 1")
      set(count_${key} 0)
      set(text_${key} "")
      set(own_${key} "")
      set(declared_${key} "")
    endif()
    list(APPEND own_${key} ${own})
    list(APPEND declared_${key} ${declared})
    list(REMOVE_DUPLICATES declared_${key})
    math(EXPR count_${key} "${count_${key}} + 1")
    string(APPEND text_${key} "#include \"${rel}\"\n")
    foreach(macro IN LISTS macros)
      string(APPEND text_${key} "#undef ${macro}\n")
    endforeach()
    list(APPEND files_${key} ${src})
  endforeach()
  foreach(folder IN LISTS folders)
    set(unit 0)
    while(unit LESS units_${folder})
      set(key ${folder}_${unit})
      if(count_${key} EQUAL 1)
        # A unit of one file is the file.
        list(APPEND result ${files_${key}})
      else()
        set(path ${unit_dir}/${key}.cpp)
        set(text "${text_${key}}")
        file(CONFIGURE OUTPUT ${path}
             CONTENT "// Generated: one compile unit of ${kind} (cmake/EngineUnits.cmake).\n${text}" @ONLY)
        list(APPEND result ${path})
      endif()
      math(EXPR unit "${unit} + 1")
    endwhile()
  endforeach()
  _engine_unit_remove_stale(${unit_dir} "${result}")
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# tool_units(<out-var> <sources>...): a tool's sources in units, written beside the calling
# folder's build files; the tools' headers and the engine's and platform's they use are read.
function(tool_units out)
  set(sources "")
  foreach(src IN LISTS ARGN)
    get_filename_component(src ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND sources ${src})
  endforeach()
  engine_units(units "${sources}" ${PRISMVALE_ENGINE_BATCH_SIZE} ${CMAKE_CURRENT_BINARY_DIR}/tool_units
               HEADERS "tools/|runner/|platform/" KIND "tool files")
  set(${out} ${units} PARENT_SCOPE)
endfunction()
