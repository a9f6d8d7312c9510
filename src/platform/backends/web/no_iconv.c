/* The page converts no legacy character sets. SDL's iconv wrappers reach for the C library's
 * iconv, and emscripten's (musl's) carries the tables of every CJK and legacy code page: 150 kB
 * of wasm data that nothing of the app uses (only SDL's MP3 tag reader and its HID device names
 * would ask). These take the library's place in the link, so every conversion is refused
 * ("invalid argument"), which SDL's callers already handle as a text they cannot read. */
#include <errno.h>
#include <iconv.h>
#include <stddef.h>

iconv_t iconv_open(const char* to, const char* from) {
  (void)to;
  (void)from;
  errno = EINVAL;
  return (iconv_t)-1;
}

size_t iconv(iconv_t cd, char** in, size_t* inLeft, char** out, size_t* outLeft) {
  (void)cd;
  (void)in;
  (void)inLeft;
  (void)out;
  (void)outLeft;
  errno = EBADF;
  return (size_t)-1;
}

int iconv_close(iconv_t cd) {
  (void)cd;
  return 0;
}
