// The images themselves are compiled in as resources under ":/main/image/"; this file only
// gives the library a translation unit of its own.
namespace aurelo_artwork {
int anchor = 0;
}
