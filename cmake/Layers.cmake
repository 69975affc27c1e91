# lumarc_layer(NAME DEPENDS <libraries> [EXTRA <files>])
#
# Builds the static library lumarc_NAME from the sources in NAME/ and links
# it with the libraries of the layers below. Sources include headers as
# "NAME/Header.h". Each layer gets an include root of its own in the build
# tree that holds a link to its folder only; a library sees its own root and,
# through what it links, those of the layers below. An include of a layer
# above is therefore not found and fails to build.
function(lumarc_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "DEPENDS;EXTRA")
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${name} ${root}/${name} SYMBOLIC)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/${name}/*.cpp ${CMAKE_SOURCE_DIR}/${name}/*.h ${CMAKE_SOURCE_DIR}/${name}/*.ui)
  add_library(lumarc_${name} STATIC ${sources} ${LAYER_EXTRA})
  target_include_directories(lumarc_${name} PUBLIC ${root})
  target_link_libraries(lumarc_${name} PUBLIC ${LAYER_DEPENDS})
endfunction()
