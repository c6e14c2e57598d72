#include "stored_type_text.h"

const char *TypeName(DWORD type)
{
    switch (type) {
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_DWORD: return "REG_DWORD";
    case REG_DWORD_BIG_ENDIAN: return "REG_DWORD_BIG_ENDIAN";
    case REG_QWORD: return "REG_QWORD";
    case REG_BINARY: return "REG_BINARY";
    case REG_LINK: return "REG_LINK";
    case REG_NONE: return "REG_NONE";
    default: return "a type of its own";
    }
}

std::string StoredAs(DWORD type, DWORD bytes)
{
    return std::string("stored as ") + TypeName(type) + ", " + std::to_string(bytes) +
           (bytes == 1 ? " byte" : " bytes");
}
