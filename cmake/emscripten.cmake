# The page's build: emscripten as Debian packages it (apt-get install
# emscripten). Its own toolchain file knows the compilers; only where it lies
# is looked up here, from emcc on PATH or EMSCRIPTEN_ROOT.
if(DEFINED ENV{EMSCRIPTEN_ROOT})
  set(MODBAKE_EMSCRIPTEN_ROOT "$ENV{EMSCRIPTEN_ROOT}")
else()
  find_program(MODBAKE_EMCC emcc REQUIRED)
  # Debian's /usr/bin/emcc is a link into /usr/share/emscripten.
  get_filename_component(MODBAKE_EMCC_REAL "${MODBAKE_EMCC}" REALPATH)
  get_filename_component(MODBAKE_EMSCRIPTEN_ROOT "${MODBAKE_EMCC_REAL}" DIRECTORY)
  if(NOT EXISTS "${MODBAKE_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
    set(MODBAKE_EMSCRIPTEN_ROOT /usr/share/emscripten)
  endif()
endif()
include("${MODBAKE_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")


# emcc's link runs JavaScript tools under node that need Debian's node
# modules (acorn), which a node of another origin on PATH would not find.
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
