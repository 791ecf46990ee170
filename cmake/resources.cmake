# Long fixed texts in resources/ are compiled into zorv_core byte for byte. The table is regenerated
# whenever a resource file changes; a new file is picked up at the next build.
file(GLOB_RECURSE ZORV_RESOURCE_FILES CONFIGURE_DEPENDS
  LIST_DIRECTORIES false RELATIVE ${CMAKE_SOURCE_DIR}/resources ${CMAKE_SOURCE_DIR}/resources/*)
list(SORT ZORV_RESOURCE_FILES)
set(ZORV_RESOURCE_DEPS "")
foreach(rel ${ZORV_RESOURCE_FILES})
  list(APPEND ZORV_RESOURCE_DEPS ${CMAKE_SOURCE_DIR}/resources/${rel})
endforeach()

set(ZORV_RESOURCES_CPP ${CMAKE_BINARY_DIR}/generated/zorv_resources.cpp)
add_custom_command(
  OUTPUT ${ZORV_RESOURCES_CPP}
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR}/resources "-DFILES=${ZORV_RESOURCE_FILES}"
          -DOUT=${ZORV_RESOURCES_CPP} -P ${CMAKE_SOURCE_DIR}/cmake/embed_resources.cmake
  DEPENDS ${ZORV_RESOURCE_DEPS} ${CMAKE_SOURCE_DIR}/cmake/embed_resources.cmake
  COMMENT "Embedding resources"
  VERBATIM)
target_sources(zorv_core PRIVATE ${ZORV_RESOURCES_CPP})
