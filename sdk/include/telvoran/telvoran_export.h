#ifndef TELVORAN_EXPORT_H
#define TELVORAN_EXPORT_H

#define TELVORAN_API __attribute__((visibility("default")))
/* Keeps a member of an exported class out of the library's interface. */
#define TELVORAN_LOCAL __attribute__((visibility("hidden")))

#endif
