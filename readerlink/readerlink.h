/*
 * readerlink — link to the hand-held meter-reading terminal.
 *
 * Every export is a plain C function with an undecorated name: 32-bit
 * integers by value, 8-bit character strings by pointer, a 32-bit integer
 * result. The program loads the library by name at run time and looks the
 * functions up by these names; this header only documents the prototypes
 * (and lets a caller declare matching function-pointer types).
 *
 * Result codes of the newer command set: 1 done; 117 a sent block was
 * refused too often; 201/202 the terminal did not answer as expected;
 * 203 a local file cannot be opened, created or put in place; 204 no STX
 * after a fetched block; 205 a fetched block needed more than three
 * resends; 299 no terminal answers the handshake. The older command set
 * reports codes 106..124 (see README.md).
 *
 * Calls must not overlap: the library keeps one process-wide state.
 */
#ifndef READERLINK_H
#define READERLINK_H

#include <stdint.h>

#if defined(__cplusplus)
#define READERLINK_EXTERN_C extern "C"
#else
#define READERLINK_EXTERN_C
#endif

#define READERLINK_API READERLINK_EXTERN_C __attribute__((visibility("default")))

/* Progress and port */
READERLINK_API int32_t addr(int32_t *progress);
READERLINK_API int32_t closeport(void);
READERLINK_API int32_t openport(int32_t port);
READERLINK_API int32_t setcommbps(int32_t port, int32_t speed);

/* File transfer */
READERLINK_API int32_t downfile(int32_t port, const char *path);
READERLINK_API int32_t upfile(int32_t port, const char *path);
READERLINK_API int32_t uptofile(int32_t port, const char *name, const char *destination);

/* Directory, delete, length and version */
READERLINK_API int32_t getlist(int32_t port);
READERLINK_API int32_t deletefile(int32_t port, const char *name);
READERLINK_API int32_t cbjfilelen(int32_t port, const char *path);
READERLINK_API int32_t getfileinfo(int32_t port, const char *path);
READERLINK_API int32_t get_ver(int32_t port, char *text);

/* Terminal memory and the cached directory */
READERLINK_API int32_t memup(int32_t port, uint32_t address, uint32_t length, const char *path);
READERLINK_API int32_t memdown(int32_t port, uint32_t address, uint32_t length, const char *path);
READERLINK_API int32_t uploadmem(uint32_t address, uint32_t length, const char *path);
READERLINK_API int32_t downmem(uint32_t address, uint32_t length, const char *path);
READERLINK_API int32_t getfilecount(int32_t port);
READERLINK_API int32_t getfilename(int32_t n, char *name);

/* Older command set */
READERLINK_API int32_t hs_state(int32_t operation);
READERLINK_API int32_t down_psd(const char *password);
READERLINK_API int32_t del_dbf(int32_t area);
READERLINK_API int32_t down_prg(const char *path);
READERLINK_API int32_t down_dbf(const char *path, int32_t area);
READERLINK_API int32_t up_dbf(const char *path, int32_t area);

#endif /* READERLINK_H */
