# lumarc_layer(NAME DEPENDS <libraries> [EXTRA <files>])
#
# Builds the static library lumarc_NAME from the sources in NAME/ and links
# it with the libraries of the layers below. Sources include headers as
# "NAME/Header.h". Each layer gets an include root of its own in the build
# tree that holds a link to its folder only; a library sees its own root and,
# through what it links, those of the layers below. An include of a layer
# above is therefore not found and fails to build, in a source file and, as
# the headers are verified on their own (lumarc_NAME_verify_interface_header_sets),
# in a header too.
function(lumarc_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "DEPENDS;EXTRA")
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${name} ${root}/${name} SYMBOLIC)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/${name}/*.cpp ${CMAKE_SOURCE_DIR}/${name}/*.ui)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${name}/*.h)
  list(TRANSFORM headers PREPEND ${root}/)
  # moc reads each header once, by its path beside the sources.
  set_source_files_properties(${headers} PROPERTIES SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
  add_library(lumarc_${name} STATIC ${sources} ${LAYER_EXTRA})
  target_sources(lumarc_${name} PUBLIC FILE_SET HEADERS BASE_DIRS ${root} FILES ${headers})
  set_target_properties(lumarc_${name} PROPERTIES VERIFY_INTERFACE_HEADER_SETS ON)
  target_link_libraries(lumarc_${name} PUBLIC ${LAYER_DEPENDS})
endfunction()

# A ctest that proves the layering: compiling a file of LAYER that includes
# the header HEADER of a layer above must fail because the header is not found.
function(lumarc_layer_check layer header)
  set(source ${CMAKE_BINARY_DIR}/layer_checks/${layer}_includes_upward.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  add_library(layer_check_${layer} OBJECT EXCLUDE_FROM_ALL ${source})
  target_link_libraries(layer_check_${layer} PRIVATE lumarc_${layer})
  add_test(NAME layers_${layer}_cannot_include_upward
    COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target layer_check_${layer})
  string(REPLACE "." "\\." pattern "${header}")
  set_tests_properties(layers_${layer}_cannot_include_upward PROPERTIES
    PASS_REGULAR_EXPRESSION "${pattern}: No such file or directory" RESOURCE_LOCK build_tree)
endfunction()
