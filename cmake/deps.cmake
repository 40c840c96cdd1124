# Libraries built by build-support/setup.sh from Debian's sources and cached
# outside the tree; VANTORA_DEPS_PREFIX points at that install.
set(VANTORA_DEPS_PREFIX "" CACHE PATH
    "install prefix of the third-party libraries built by build-support/setup.sh")
if(NOT EXISTS ${VANTORA_DEPS_PREFIX}/.done)
  message(FATAL_ERROR "Third-party libraries not found in ${VANTORA_DEPS_PREFIX}: run build-support/setup.sh")
endif()

add_library(vantora::sqlite3 STATIC IMPORTED GLOBAL)
set_target_properties(vantora::sqlite3 PROPERTIES
  IMPORTED_LOCATION ${VANTORA_DEPS_PREFIX}/lib/libsqlite3.a
  INTERFACE_INCLUDE_DIRECTORIES ${VANTORA_DEPS_PREFIX}/include)

add_library(vantora::pugixml STATIC IMPORTED GLOBAL)
set_target_properties(vantora::pugixml PROPERTIES
  IMPORTED_LOCATION ${VANTORA_DEPS_PREFIX}/lib/libpugixml.a
  INTERFACE_INCLUDE_DIRECTORIES ${VANTORA_DEPS_PREFIX}/include)

# Digests and block ciphers from Debian's libgcrypt build for mingw-w64.
add_library(vantora::gcrypt INTERFACE IMPORTED GLOBAL)
set_target_properties(vantora::gcrypt PROPERTIES
  INTERFACE_LINK_LIBRARIES "gcrypt;gpg-error;ws2_32")

# mbedTLS, under cl32.dll; built by setup.sh into a cache entry of its own.
set(VANTORA_MBEDTLS_PREFIX "" CACHE PATH "install prefix of mbedTLS built by build-support/setup.sh")
if(NOT EXISTS ${VANTORA_MBEDTLS_PREFIX}/.done)
  message(FATAL_ERROR "mbedTLS not found in ${VANTORA_MBEDTLS_PREFIX}: run build-support/setup.sh")
endif()
add_library(vantora::mbedtls INTERFACE IMPORTED GLOBAL)
set_target_properties(vantora::mbedtls PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${VANTORA_MBEDTLS_PREFIX}/include
  INTERFACE_LINK_LIBRARIES "${VANTORA_MBEDTLS_PREFIX}/lib/libmbedtls.a;${VANTORA_MBEDTLS_PREFIX}/lib/libmbedx509.a;${VANTORA_MBEDTLS_PREFIX}/lib/libmbedcrypto.a;ws2_32;advapi32")

list(APPEND CMAKE_PREFIX_PATH ${VANTORA_DEPS_PREFIX})
find_package(GTest REQUIRED CONFIG PATHS ${VANTORA_DEPS_PREFIX} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

# The 7z archive reader, a cache entry of its own beside the others
# (current-sevenzip-<arch> next to current-<arch>).
get_filename_component(vantora_deps_cache ${VANTORA_DEPS_PREFIX} DIRECTORY)
get_filename_component(vantora_deps_arch ${VANTORA_DEPS_PREFIX} NAME)
string(REPLACE "current-" "current-sevenzip-" vantora_sevenzip_default ${vantora_deps_arch})
set(VANTORA_SEVENZIP_PREFIX ${vantora_deps_cache}/${vantora_sevenzip_default} CACHE PATH
    "install prefix of the 7z reader built by build-support/setup.sh")
if(NOT EXISTS ${VANTORA_SEVENZIP_PREFIX}/.done)
  message(FATAL_ERROR "The 7z reader was not found in ${VANTORA_SEVENZIP_PREFIX}: run build-support/setup.sh")
endif()
add_library(vantora::sevenzip STATIC IMPORTED GLOBAL)
set_target_properties(vantora::sevenzip PROPERTIES
  IMPORTED_LOCATION ${VANTORA_SEVENZIP_PREFIX}/lib/libsevenzip.a
  INTERFACE_INCLUDE_DIRECTORIES ${VANTORA_SEVENZIP_PREFIX}/include)
