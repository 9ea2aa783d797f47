# The program's layers, read from src/layers.txt (its comment says the format).
#
# velunar_read_layers() sets, in the caller's scope:
#   VELUNAR_LAYERS             the layer names, lowest first
#   VELUNAR_LAYER_<name>       the folders (and files) of the layer's units
# velunar_layer_sources(<layer> <var>) lists the program's files of one layer:
# every .cpp, .h, .ui and .qrc under src/ belongs to the unit with the longest
# matching folder, and through it to a layer.

set(VELUNAR_LAYER_TABLE ${PROJECT_SOURCE_DIR}/src/layers.txt)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELUNAR_LAYER_TABLE})

function(velunar_read_layers)
  file(STRINGS ${VELUNAR_LAYER_TABLE} lines)
  set(layers)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(POP_FRONT fields name)
    string(REPLACE "+" ";" folders "${fields}")
    list(APPEND layers ${name})
    set(VELUNAR_LAYER_${name} ${folders} PARENT_SCOPE)
  endforeach()
  set(VELUNAR_LAYERS ${layers} PARENT_SCOPE)
endfunction()

function(velunar_layer_sources layer var)
  velunar_read_layers()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/src
    ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/src/*.h
    ${PROJECT_SOURCE_DIR}/src/*.ui ${PROJECT_SOURCE_DIR}/src/*.qrc)
  set(result)
  foreach(file IN LISTS files)
    set(best_length -1)
    set(best_layer "")
    foreach(name IN LISTS VELUNAR_LAYERS)
      foreach(folder IN LISTS VELUNAR_LAYER_${name})
        string(LENGTH "${folder}" length)
        string(FIND "${file}/" "${folder}/" position)
        if(position EQUAL 0 AND length GREATER best_length)
          set(best_length ${length})
          set(best_layer ${name})
        endif()
      endforeach()
    endforeach()
    if(best_layer STREQUAL "")
      if(NOT file MATCHES "^pch/")
        message(FATAL_ERROR "src/${file} belongs to no layer of src/layers.txt")
      endif()
    elseif(best_layer STREQUAL layer)
      list(APPEND result ${PROJECT_SOURCE_DIR}/src/${file})
    endif()
  endforeach()
  set(${var} ${result} PARENT_SCOPE)
endfunction()
