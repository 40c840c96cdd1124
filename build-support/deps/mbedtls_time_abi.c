/* Compiled to assembly by setup.sh with mbedTLS's own flags: each object's
   value is a size that depends on how wide mbedTLS's time_t is. setup.sh
   reads them back into mbedtls_time_abi.h, which cl32.dll asserts against. */
#include <mbedtls/ssl.h>

int MBEDTLS_ABI_TIME_T_SIZE = sizeof(mbedtls_time_t);
int MBEDTLS_ABI_SSL_SESSION_SIZE = sizeof(mbedtls_ssl_session);
