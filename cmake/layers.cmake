# The engine's layers, one static library each, linked one way (README, "Layers"):
#   base < io < rendering, services < core < backend (backend_sdl or backend_web)
# A layer may include its own headers and those of the layers below it. Each library compiles with
# a folder of stand-ins ahead of `src` on its include path: one for every header it may not use,
# which stops the build with the layer's message. `platform/backends/backend.h`, the contract, is
# open to every layer.
set(NETBALL_LAYER_FOLDERS base io rendering services core backends/sdl backends/web)
set(NETBALL_LAYER_USES_base base)
set(NETBALL_LAYER_USES_io base io)
set(NETBALL_LAYER_USES_rendering base io rendering)
set(NETBALL_LAYER_USES_services base io services)
set(NETBALL_LAYER_USES_core base io rendering services core)
set(NETBALL_LAYER_USES_backend_sdl base io rendering services core backends/sdl)
set(NETBALL_LAYER_USES_backend_web base io rendering services core backends/web)

# Puts the stand-ins for what `layer` may not include (besides `extra`, a backend's own folder)
# ahead on `target`'s include path.
function(netball_layer_guard target layer extra)
  set(dir "${CMAKE_BINARY_DIR}/layers/${target}")
  set(uses ${NETBALL_LAYER_USES_${layer}} ${extra})
  file(REMOVE_RECURSE "${dir}")  # none left from an earlier layout
  foreach(folder IN LISTS NETBALL_LAYER_FOLDERS)
    if(folder IN_LIST uses)
      continue()
    endif()
    file(GLOB headers CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/platform/${folder}/*.h")
    foreach(header IN LISTS headers)
      get_filename_component(name "${header}" NAME)
      file(CONFIGURE OUTPUT "${dir}/platform/${folder}/${name}" CONTENT
        "#error \"layers: ${layer} may not include platform/${folder}/${name} (README, Layers)\"\n")
    endforeach()
  endforeach()
  target_include_directories(${target} BEFORE PRIVATE "${dir}")
endfunction()

# netball_layer(NAME SOURCES files... [BACKEND name BACKEND_SOURCES files...] [LINKS libraries...])
# One layer's library. BACKEND_SOURCES are the backend's part of this layer (what the contract
# asks of it at this level), compiled with this layer's limits plus the backend's own folder.
function(netball_layer name)
  cmake_parse_arguments(L "" "BACKEND" "SOURCES;BACKEND_SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_link_libraries(${name} PUBLIC ${L_LINKS})
  netball_layer_guard(${name} ${name} "")
  if(L_BACKEND_SOURCES)
    add_library(${name}_${L_BACKEND} OBJECT ${L_BACKEND_SOURCES})
    target_link_libraries(${name}_${L_BACKEND} PUBLIC ${L_LINKS})
    # The layer's public settings too, made before or after this call (not its limits).
    target_include_directories(${name}_${L_BACKEND} PRIVATE $<TARGET_PROPERTY:${name},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name}_${L_BACKEND} PRIVATE $<TARGET_PROPERTY:${name},INTERFACE_COMPILE_DEFINITIONS>)
    netball_layer_guard(${name}_${L_BACKEND} ${name} backends/${L_BACKEND})
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:${name}_${L_BACKEND}>)
  endif()
endfunction()

# The shared sources of one layer's folder.
function(netball_layer_sources out folder)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/platform/${folder}/*.cpp")
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# A test that a wrong include stops the build: compiles `source` (outside the normal build) with
# `layer`'s limits, and passes only when the compiler stops with the layer's message `expected`.
function(netball_layer_check name layer source expected)
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${source})
  target_link_libraries(${name} PRIVATE ${layer})
  netball_layer_guard(${name} ${layer} "")
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${name})
  # One build in the tree at a time.
  set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "${expected}" RESOURCE_LOCK layer_checks TIMEOUT 300)
endfunction()
