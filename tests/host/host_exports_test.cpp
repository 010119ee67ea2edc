// The library exports exactly its JNI entries: nothing of the engine or of the libraries linked into it.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "host/common/engine_library.h"

namespace {

TEST(HostExports, DynamicSymbolTableHoldsExactlyThe28Entries) {
    std::set<std::string> expected;
#define QUILL_ENTRY_NAME(cls, name, ...) expected.insert(QUILL_ENTRY_SYMBOL(cls, name));
    QUILL_ENTRIES(QUILL_ENTRY_NAME)
#undef QUILL_ENTRY_NAME
    ASSERT_EQ(expected.size(), 28u);

    std::FILE *nm = popen("nm -D --defined-only '" QUILL_LIBRARY_PATH "'", "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> exported;
    char line[1024];
    while (std::fgets(line, sizeof(line), nm)) {
        std::istringstream words(line);
        std::string address, kind, name;
        if (words >> address >> kind >> name) exported.insert(name);
    }
    ASSERT_EQ(pclose(nm), 0) << "nm failed on " QUILL_LIBRARY_PATH;
    EXPECT_EQ(exported, expected);
}

} // namespace
