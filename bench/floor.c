/* The floor under one run of modbake: what any program that converts a
 * module must do. It reads the bytes modbake reads of the module (the
 * header and the patterns, BYTES of them from the start) and writes a song
 * source of SONG_SIZE bytes next to it the way modbake writes one: into a new
 * temporary file in the same folder, synced, then renamed over the old song
 * source, and the folder synced. It converts nothing; the text it writes is
 * blanks.
 *
 *   modbake_floor MODULE.xm BYTES SONG_SIZE
 *
 * Linked static, so that its start-up is that of the smallest program. */
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The block size dd is given beside it. */
enum { kBufferSize = 128 * 1024 };

static char buffer[kBufferSize];

static int fail(const char* what, const char* path) {
    printf("modbake_floor: cannot %s %s\n", what, path);
    return 1;
}

static size_t chunk(unsigned long long left) { return left < kBufferSize ? (size_t)left : kBufferSize; }

int main(int argc, char** argv) {
    if (argc != 4) {
        printf("usage: modbake_floor MODULE.xm BYTES SONG_SIZE\n");
        return 2;
    }
    const char* module = argv[1];
    unsigned long long toRead = strtoull(argv[2], NULL, 10);
    unsigned long long toWrite = strtoull(argv[3], NULL, 10);

    const int input = open(module, O_RDONLY | O_CLOEXEC);
    if (input < 0) return fail("open", module);
    while (toRead > 0) {
        const ssize_t got = read(input, buffer, chunk(toRead));
        if (got <= 0) return fail("read enough of", module);
        toRead -= (unsigned long long)got;
    }
    close(input);

    /* The song source's path: the module's with its last two characters
     * replaced by "asm". */
    const size_t length = strlen(module);
    char target[PATH_MAX];
    char temporary[PATH_MAX];
    if (length < 2 || length + 1 >= sizeof target) return fail("name the song source of", module);
    memcpy(target, module, length - 2);
    memcpy(target + length - 2, "asm", sizeof "asm");
    if (snprintf(temporary, sizeof temporary, "%s.%ld", target, (long)getpid()) >= (int)sizeof temporary)
        return fail("name a temporary file for", target);

    const int output = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (output < 0) return fail("create", temporary);
    memset(buffer, ' ', chunk(toWrite)); /* no more pages than the text needs */
    while (toWrite > 0) {
        const ssize_t written = write(output, buffer, chunk(toWrite));
        if (written <= 0) {
            unlink(temporary);
            return fail("write", temporary);
        }
        toWrite -= (unsigned long long)written;
    }
    if (fsync(output) != 0 || close(output) != 0 || rename(temporary, target) != 0) {
        unlink(temporary);
        return fail("replace", target);
    }
    /* The rename on the disk: the folder synced. */
    char folder[PATH_MAX];
    const char* slash = strrchr(target, '/');
    const size_t folderLength = slash == NULL ? 0 : (size_t)(slash - target) + 1;
    memcpy(folder, target, folderLength);
    memcpy(folder + folderLength, ".", sizeof ".");
    const int directory = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0 || fsync(directory) != 0) return fail("sync the folder of", target);
    close(directory);
    return 0;
}
