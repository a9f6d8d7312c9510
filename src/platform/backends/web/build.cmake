# The browser build (emcmake, scripts/build-web): the same engine and app against the libraries
# of NETBALL_WEB_PREFIX (scripts/web-deps), linked into one page's JavaScript, wasm and asset data.
set(NETBALL_WEB_PREFIX "" CACHE PATH "The wasm libraries' prefix (scripts/web-deps prints it)")
set(NETBALL_WEB_FONTS "" CACHE PATH "The folder of the fonts the page carries")
set(NETBALL_WEB_ASSETS "${CMAKE_SOURCE_DIR}/assets" CACHE PATH "The asset folder the page carries")
if(NOT NETBALL_WEB_PREFIX OR NOT EXISTS "${NETBALL_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "NETBALL_WEB_PREFIX must name the folder scripts/web-deps built")
endif()
if(NOT NETBALL_WEB_FONTS)
  set(NETBALL_WEB_FONTS "/usr/share/fonts/truetype/dejavu")
endif()
set(P "${NETBALL_WEB_PREFIX}")

# Exceptions are caught (the scene and preference readers rely on it), with WebAssembly's own
# exception handling: emcc's JavaScript form sends every call that may throw through JavaScript
# and back.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)

# The engine, layer by layer (cmake/layers.cmake), with the page's part of each lower layer.
include(cmake/layers.cmake)
set(web "${CMAKE_SOURCE_DIR}/src/platform/backends/web")
# Libraries by path: -lSDL2_mixer and the like would be taken as requests for emcc's own ports.
netball_layer_sources(BASE_SOURCES base)
netball_layer(base SOURCES ${BASE_SOURCES} BACKEND web BACKEND_SOURCES ${web}/system.cpp ${web}/workers.cpp)
target_include_directories(base PUBLIC src)
# Ahead of emcc's own SDL 1 headers.
target_include_directories(base BEFORE PUBLIC "${P}/include/SDL2" "${P}/include" "${P}/include/bullet")
target_compile_definitions(base PUBLIC
  NETBALL_VERSION="${PROJECT_VERSION}"
  NETBALL_SOURCE_ASSETS="/assets"
  NETBALL_FONT_DIR="/fonts"
  NETBALL_MIXER_LIBRARY="")
netball_layer_sources(IO_SOURCES io)
netball_layer(io SOURCES ${IO_SOURCES} BACKEND web BACKEND_SOURCES ${web}/crypto.cpp
  LINKS base "${P}/lib/libpng16.a" "${P}/lib/libz.a" "${P}/lib/libmbedcrypto.a")
netball_layer_sources(RENDERING_SOURCES rendering)
netball_layer(rendering SOURCES ${RENDERING_SOURCES}
  LINKS io "${P}/lib/libSDL2_ttf.a" "${P}/lib/libfreetype.a" "${P}/lib/libSDL2_image.a" "${P}/lib/libpng16.a" "${P}/lib/libz.a" "${P}/lib/libSDL2.a")
netball_layer_sources(SERVICES_SOURCES services)
netball_layer(services SOURCES ${SERVICES_SOURCES} BACKEND web BACKEND_SOURCES ${web}/mixer.cpp ${web}/live.cpp
  LINKS io "${P}/lib/libSDL2_mixer.a" "${P}/lib/libSDL2.a"
  "${P}/lib/libBulletDynamics.a" "${P}/lib/libBulletCollision.a" "${P}/lib/libLinearMath.a")
netball_layer_sources(CORE_SOURCES core)
netball_layer(core SOURCES ${CORE_SOURCES} LINKS rendering services)
netball_layer(backend_web SOURCES ${web}/backend.cpp LINKS core)
target_compile_definitions(backend_web INTERFACE NETBALL_BACKEND_HEADER="platform/backends/web/backend.h")
# What the app builds on: the whole engine with the page's backend.
add_library(platform INTERFACE)
target_link_libraries(platform INTERFACE backend_web "${P}/lib/libqrencode.a")

include(cmake/app.cmake)
netball_add_app()
# The first load is mostly wasm: code that runs once per scene, file or message (scene and script
# reading, JSON, preferences, files, services, the screens' logic) is built for size; the frame
# loop, the compositor, the drawn components, the renderer, the backend's present and the PNG
# encoder of the time-up capture keep -O2.
set(NETBALL_WEB_SIZE_SOURCES ${IO_SOURCES} ${SERVICES_SOURCES} ${CORE_SOURCES})
list(FILTER NETBALL_WEB_SIZE_SOURCES EXCLUDE REGEX ".*/src/platform/(core/(engine|compositor|render|ui)|io/png)\\.cpp$")
set_source_files_properties(${NETBALL_WEB_SIZE_SOURCES} PROPERTIES COMPILE_OPTIONS "-Os")
target_compile_options(app_core PRIVATE -Os)
# In the executable itself, so that it and not the C library's iconv is linked.
target_sources(netball-scoreboard PRIVATE ${web}/no_iconv.c)
target_link_options(netball-scoreboard PRIVATE
  -sUSE_SDL=0 -sENVIRONMENT=web -sEXIT_RUNTIME=0 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
  -sFORCE_FILESYSTEM=1 -sEXPORTED_RUNTIME_METHODS=[FS,callMain,UTF8ToString,stringToUTF8,lengthBytesUTF8] -sEXPORTED_FUNCTIONS=[_main,_malloc,_free]
  # The page's parts, in this order: what a link may ask, the data in IndexedDB and the one tab,
  # new builds, the first load's progress, the brokers the page can reach, the page itself, then the screen reader's mirror.
  "SHELL:--pre-js ${web}/links.js" "SHELL:--pre-js ${web}/storage.js" "SHELL:--pre-js ${web}/updates.js"
  "SHELL:--pre-js ${web}/progress.js" "SHELL:--pre-js ${web}/broker_policy.js" "SHELL:--pre-js ${web}/shell.js" "SHELL:--pre-js ${web}/a11y.js" "SHELL:--js-library ${web}/library.js"
  "SHELL:--preload-file ${NETBALL_WEB_ASSETS}@/assets"
  "SHELL:--preload-file ${NETBALL_WEB_FONTS}@/fonts")
# The asset data is made at the link: a changed scene file or picture links again (else the page
# would carry the assets of an earlier build).
file(GLOB_RECURSE NETBALL_WEB_ASSET_FILES CONFIGURE_DEPENDS "${NETBALL_WEB_ASSETS}/*")
list(JOIN NETBALL_WEB_ASSET_FILES ";" NETBALL_WEB_ASSET_LIST)
set_target_properties(netball-scoreboard PROPERTIES SUFFIX ".js"
  LINK_DEPENDS "${web}/links.js;${web}/storage.js;${web}/updates.js;${web}/progress.js;${web}/broker_policy.js;${web}/shell.js;${web}/a11y.js;${web}/library.js;${NETBALL_WEB_ASSET_LIST}")
