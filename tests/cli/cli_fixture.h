// The fixture of the tests of xml2html on every system and on Windows alone: a folder of the
// test's own, the example with what xml2html makes of it, and the names in that folder as UTF-8,
// as xml2html takes them.
#pragma once

#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

class TCliFixture : public testing::Test {
protected:
    // A name in the test's folder, in UTF-8 as xml2html takes it.
    std::string Path(const std::string& Name) const { return Utf8Name(Folder / PathOf(Name)); }
    void Write(const std::string& Name, std::string_view Bytes) const {
        std::ofstream(Folder / PathOf(Name), std::ios::binary) << Bytes;
    }
    std::string Read(const std::string& Name) const { return ReadFile(Folder / PathOf(Name)); }
    // Every entry of the folder, hidden ones too, in order, in UTF-8.
    std::vector<std::string> Entries() const {
        std::vector<std::string> Names;
        for (const auto& Entry : std::filesystem::directory_iterator(Folder))
            Names.push_back(Utf8Name(Entry.path().filename()));
        std::sort(Names.begin(), Names.end());
        return Names;
    }

    TTempFolder Temp;
    TTempFolder Scratch; // what the test keeps apart from the folder it looks at
    const std::filesystem::path Folder = Temp.Path;
    const std::string Example = DataFile("example.xml");
    const std::string ExampleXml = ReadFile(Example);
    const std::string ExampleHtml = ReadFile(DataFile("example.html"));
    const std::string ExampleLog = ReadFile(DataFile("example.log"));
};
