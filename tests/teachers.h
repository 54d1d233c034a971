// The one generator of teachers lists, for the tests, the benchmarks and bench/generate.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// A well-formed teachers list of Count teachers, the same bytes for the same Count on every
// system. Every third teacher is an executive; the others carry executive="false" or no
// attribute. Names and e-mail addresses vary, so that the texts are not all of one length.
inline std::string TeachersXml(int Count) {
    static constexpr std::array<std::string_view, 12> First = {"Anna",  "Bernd", "Clara", "David",
                                                               "Elena", "Felix", "Greta", "Ivan",
                                                               "Karl",  "Lena",  "Oskar", "Zoe"};
    static constexpr std::array<std::string_view, 12> Last = {
        "Adler", "Bauer",  "Conrad",  "Engel",   "Fischer", "Graf",
        "Huber", "Keller", "Neumann", "Richter", "Vogel",   "Zimmermann"};
    static constexpr std::array<std::string_view, 4> Domains = {"school.example", "college.example",
                                                                "academy.example", "uni.example"};
    // A fixed linear congruential sequence: the standard library's engines and distributions
    // need not give the same numbers everywhere.
    std::uint32_t Seed = 20261221;
    const auto Next = [&Seed](std::size_t Below) {
        Seed = Seed * 1664525u + 1013904223u;
        return static_cast<std::size_t>(Seed >> 16) % Below;
    };
    const auto AppendLowered = [](std::string& To, std::string_view Name) {
        for (char Ch : Name)
            To.push_back(Ch >= 'A' && Ch <= 'Z' ? static_cast<char>(Ch - 'A' + 'a') : Ch);
    };

    std::string Xml = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                      "<!-- generated teachers list -->\n<example>\n";
    Xml.reserve(Xml.size() + static_cast<std::size_t>(Count) * 150 + 16);
    for (int I = 0; I < Count; ++I) {
        const std::string_view F = First[Next(First.size())];
        const std::string_view L = Last[Next(Last.size())];
        const std::string_view D = Domains[Next(Domains.size())];
        const std::string Id = std::to_string(100000 + I);
        Xml += I % 3 == 0   ? "  <teacher executive=\"true\">\n"
               : I % 3 == 1 ? "  <teacher executive=\"false\">\n"
                            : "  <teacher>\n";
        Xml.append("    <etrid>").append(Id).append("</etrid>\n");
        Xml.append("    <name>").append(F).append(" ").append(L).append("</name>\n");
        Xml.append("    <email>");
        AppendLowered(Xml, F);
        Xml.append(".");
        AppendLowered(Xml, L);
        Xml.append(std::to_string(I % 97)).append("@").append(D).append("</email>\n");
        Xml += "  </teacher>\n";
    }
    return Xml + "</example>\n";
}
