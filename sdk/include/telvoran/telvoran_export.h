#ifndef TELVORAN_EXPORT_H
#define TELVORAN_EXPORT_H

#define TELVORAN_API __attribute__((visibility("default")))

#endif
