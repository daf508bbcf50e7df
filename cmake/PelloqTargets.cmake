# Every library is the set of sources under its folder, so adding a unit never
# means editing a shared list. A layer with no sources yet is an interface
# target, so the arrows between layers hold from the start.
function(pelloq_library name dir)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE;INCLUDES" ${ARGN})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
  set(cpps ${all})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  set(includes ${PROJECT_SOURCE_DIR}/src ${ARG_INCLUDES})
  if(cpps)
    add_library(${name} STATIC ${all})
    target_include_directories(${name} PUBLIC ${includes})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${includes})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC})
  endif()
endfunction()
