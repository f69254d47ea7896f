// SPDX-License-Identifier: LicenseRef-Quor
// Fixtures the ceph screen's tests share.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace quor::cephview::test {

/// A PDF of `pages` empty pages with the given boxes and rotation, with a correct
/// cross-reference table.
inline std::string pdf(int pages, const std::string& mediaBox, const std::string& extra = "")
{
    std::vector<std::string> objects;
    // Object 1 is the catalog and 2 the page tree, so pages are numbered from 3: two pages give "3
    // 0 R 4 0 R".
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(3 + i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int i = 0; i < pages; ++i)
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox + "] " + extra + " >>");
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is written, since the table must point at its first byte.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // The count is one higher than the objects because entry 0 heads the free list.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char line[32];
        // A table entry must be exactly 20 bytes, line end included: 10 digits, a space, 5 digits,
        // a space, the letter, a space and the newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

} // namespace quor::cephview::test
