/* Preloaded in sanitizer runs: libvlc's plugins stay loaded until the program ends, so
 * that the leak check at exit can still name the code that allocated what they hold.
 * Every other library is closed as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <string.h>

int dlclose(void *handle)
{
    static int (*real_dlclose)(void *);
    struct link_map *map = NULL;
    if (!real_dlclose)
        real_dlclose = (int (*)(void *))dlsym(RTLD_NEXT, "dlclose");
    if (handle && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name &&
        strstr(map->l_name, "/vlc/plugins/"))
        return 0;
    return real_dlclose(handle);
}
