# The browser build: the same engine, game and platform targets as the desktop, compiled with
# emscripten against libraries built from Debian's sources (scripts/web/build-libs.sh), plus
# the browser's backend parts from this folder. Configured by scripts/build-web.sh; the result
# is one folder, GQ_WEB_SITE (default ${CMAKE_BINARY_DIR}/site), that any static web server can serve.
#
# Inputs:
#   GQ_WEB_PREFIX  the libraries' prefix (headers, static libraries, CMake package files)
#   GQ_WEB_ASSETS  the assets folder drawn by the desktop build's asset pipeline (build/assets)
set(GQ_WEB_PREFIX "" CACHE PATH "Prefix of the browser build's libraries")
set(GQ_WEB_ASSETS "" CACHE PATH "Assets folder made by the desktop build")
if(NOT GQ_WEB_PREFIX OR NOT EXISTS ${GQ_WEB_PREFIX}/lib/libSDL2.a)
  message(FATAL_ERROR "GQ_WEB_PREFIX must name the libraries built by scripts/web/build-libs.sh")
endif()
if(NOT GQ_WEB_ASSETS OR NOT EXISTS ${GQ_WEB_ASSETS}/scenes/scenes.json)
  message(FATAL_ERROR "GQ_WEB_ASSETS must name the desktop build's assets folder (build/assets)")
endif()
# Ahead of emscripten's own folder, which holds package files of its downloaded ports.
list(PREPEND CMAKE_FIND_ROOT_PATH ${GQ_WEB_PREFIX})

# Exceptions are caught in a few places (settings and JSON parsing), as on the desktop.
set(GQ_WEB_FLAGS -fexceptions)
add_compile_options(${GQ_WEB_FLAGS})
add_link_options(${GQ_WEB_FLAGS})
# clang 14 finds coroutines in <experimental/coroutine> only (engine/Coroutine.hpp picks it)
# and says so at every co_await.
add_compile_options(-Wno-deprecated-experimental-coroutine)

find_package(SDL2 REQUIRED CONFIG)
# SDL2_image reads PNG through its own stb_image, but its package file asks for libpng all the
# same when PNG is on: an empty stand-in answers it.
add_library(PNG::PNG INTERFACE IMPORTED)
find_package(SDL2_image REQUIRED CONFIG)
find_package(SDL2_mixer REQUIRED CONFIG)
find_package(SDL2_ttf REQUIRED CONFIG)
find_package(SQLite3 REQUIRED)
# The static builds name their targets "...-static"; the shared targets' names point at them.
foreach(lib SDL2_image SDL2_mixer SDL2_ttf)
  if(NOT TARGET ${lib}::${lib})
    add_library(${lib}::${lib} INTERFACE IMPORTED)
    set_target_properties(${lib}::${lib} PROPERTIES INTERFACE_LINK_LIBRARIES ${lib}::${lib}-static)
  endif()
endforeach()
# Header-only libraries: Debian's headers, copied into the prefix by build-libs.sh.
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
add_library(tomlplusplus::tomlplusplus INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json tomlplusplus::tomlplusplus PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${GQ_WEB_PREFIX}/include)
# There is no libcurl in a page: the engine's HTTP client is built on the browser's fetch below.
add_library(CURL::libcurl INTERFACE IMPORTED)

set(GQ_ASSET_DIR ${GQ_WEB_ASSETS})
add_subdirectory(engine)
add_subdirectory(platform)
add_subdirectory(game)

# The engine's HTTP client: the same interface, time-outs and body cap, on fetch().
get_target_property(gq_engine_sources gq_engine SOURCES)
list(FILTER gq_engine_sources EXCLUDE REGEX "(^|/)Http\\.cpp$")
set_property(TARGET gq_engine PROPERTY SOURCES ${gq_engine_sources} ${CMAKE_SOURCE_DIR}/platform/web/HttpFetch.cpp)
# The browser's backend: canvas, touch, storage.
file(GLOB GQ_WEB_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/web/*.cpp)
list(FILTER GQ_WEB_SOURCES EXCLUDE REGEX "(^|/)HttpFetch\\.cpp$")
target_sources(gq_platform PRIVATE ${GQ_WEB_SOURCES})

set(GQ_WEB_SITE ${CMAKE_BINARY_DIR}/site CACHE PATH "Folder the page is written to")
set(GQ_SITE ${GQ_WEB_SITE})
# emscripten's linker runs JavaScript tools that need Debian's node modules (acorn); a Node.js
# from elsewhere does not look there by itself.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env "NODE_PATH=/usr/share/nodejs:$ENV{NODE_PATH}")
set(GQ_SHELL ${CMAKE_SOURCE_DIR}/platform/web/shell)
add_executable(glimmerquest ${CMAKE_SOURCE_DIR}/apps/web/WebMain.cpp ${CMAKE_SOURCE_DIR}/apps/web/WebProbe.cpp
  ${CMAKE_SOURCE_DIR}/apps/GameStart.cpp ${CMAKE_SOURCE_DIR}/apps/SettingsFile.cpp)
target_link_libraries(glimmerquest PRIVATE gq_game gq_platform SDL2::SDL2 tomlplusplus::tomlplusplus)
set_target_properties(glimmerquest PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${GQ_SITE} SUFFIX ".js")
target_link_options(glimmerquest PRIVATE
  # Memory grows with the pictures of a theme; the page never runs threads.
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
  -sENVIRONMENT=web -sEXIT_RUNTIME=0
  # SDL's canvas, WebGL renderer and Web Audio; SDL calls two of emscripten's helpers that
  # only come along when named (the list is a file: its names begin with '$').
  -sMAX_WEBGL_VERSION=2 -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${GQ_SHELL}/library-funcs.json
  # Saved progress lives in IndexedDB through IDBFS (mounted by pre.js before main()).
  # The asset package's loader needs the file system's calls on Module (FORCE_FILESYSTEM).
  -lidbfs.js -sFORCE_FILESYSTEM=1
  --pre-js ${GQ_SHELL}/pre.js)
set_property(TARGET glimmerquest APPEND PROPERTY LINK_DEPENDS ${GQ_SHELL}/pre.js ${GQ_SHELL}/library-funcs.json)

# The assets, packed on their own into glimmerquest.data (with its loader glimmerquest.data.js),
# so that a change of code does not pack them again, nor a change of pictures link again. The
# page reads the PNG pictures: the QOI copies the desktop loads are left out of the download.
find_program(GQ_PYTHON python3 REQUIRED)
file(GLOB_RECURSE GQ_WEB_ASSET_FILES CONFIGURE_DEPENDS ${GQ_WEB_ASSETS}/*)
add_custom_command(OUTPUT ${GQ_SITE}/glimmerquest.data ${GQ_SITE}/glimmerquest.data.js
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GQ_SITE}
  COMMAND ${GQ_PYTHON} ${EMSCRIPTEN_ROOT_PATH}/tools/file_packager.py ${GQ_SITE}/glimmerquest.data
          --preload ${GQ_WEB_ASSETS}@/assets --exclude *.qoi --js-output=${GQ_SITE}/glimmerquest.data.js --no-node
  DEPENDS ${GQ_WEB_ASSET_FILES}
  COMMENT "Packing the assets for the page" VERBATIM)

# The page itself and its pieces.
add_custom_command(OUTPUT ${GQ_SITE}/index.html
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${GQ_SHELL}/index.html ${GQ_SITE}/index.html
  DEPENDS ${GQ_SHELL}/index.html VERBATIM)
add_custom_target(gq_site ALL DEPENDS ${GQ_SITE}/index.html ${GQ_SITE}/glimmerquest.data glimmerquest)

# The HTTP client checked in a real browser (tests/web/smoke.mjs opens it), beside the site:
# it is no part of what is served to players.
add_executable(gq_http_check ${CMAKE_SOURCE_DIR}/tests/web/HttpCheckMain.cpp)
target_link_libraries(gq_http_check PRIVATE gq_engine)
set_target_properties(gq_http_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/http-check
  OUTPUT_NAME http-check SUFFIX ".js")
target_link_options(gq_http_check PRIVATE -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/http-check/http-check.html
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/tests/web/http-check.html
          ${CMAKE_BINARY_DIR}/http-check/http-check.html
  DEPENDS ${CMAKE_SOURCE_DIR}/tests/web/http-check.html gq_http_check VERBATIM)
add_custom_target(gq_http_check_page ALL DEPENDS ${CMAKE_BINARY_DIR}/http-check/http-check.html)
