/*
 * Turns each folder into one enciphered pack, and collects the text of the update list as it goes.
 * A folder passes through an image file, an optional gzip step and the cipher. The list and
 * configuration are written only after the last pack succeeds, so a failure in the loop leaves
 * neither newly written.
 */
#include "updater/tool/MakeUpdate.h"

#include <cstdio>
#include <vector>

#include "updater/FsOps.h"
#include "updater/UpdateList.h"
#include "updater/PackCipher.h"
#include "updater/PackFiles.h"
#include "updater/PathText.h"

namespace {

bool WriteText(const std::string& path, const std::string& text) {
    std::FILE* f = OpenFile(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The file is closed even after a short write, and a failed close counts as failure because
    // buffered bytes may only reach the disk then.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

bool MakeUpdate(const MakeUpdateOptions& o, std::string& error) {
    if (o.folders.empty() || o.outDir.empty() || o.baseUrl.empty()) {
        error = "folders, an output folder and a base URL are needed";
        return false;
    }
    if (!MakeDirectories(o.outDir)) {
        error = "cannot make " + o.outDir;
        return false;
    }
    const char* password = o.password.empty() ? nullptr : o.password.c_str();
    std::string list;
    CDecrypFiles packer(nullptr);
    for (std::size_t i = 0; i < o.folders.size(); ++i) {
        // The index keeps names apart: with packName "update" and compression, folder 0 goes from
        // update0.img through update0.zip.tem to update0.zip.r.
        const std::string stem = o.packName + std::to_string(i);
        const std::string name = stem + (o.compress ? ".zip.r" : ".r");
        const std::string image = CombinePath(o.outDir, stem + ".img");
        if (!packer.PackDirectory(o.folders[i].c_str(), image.c_str())) {
            error = "cannot pack " + o.folders[i];
            return false;
        }
        std::string plain = image;
        if (o.compress) {
            plain = CombinePath(o.outDir, stem + ".zip.tem");
            const bool ok = GzipFile(image.c_str(), plain.c_str());
            // The image goes whether or not gzip succeeded, since only the compressed file is used
            // from here on.
            RemoveFile(image.c_str());
            if (!ok) {
                error = "cannot compress " + o.folders[i];
                return false;
            }
        }
        if (!packer.CryptPackFile(plain.c_str(), password, true)) {
            error = "cannot encipher " + plain;
            return false;
        }
        const std::string pack = CombinePath(o.outDir, name);
        char entry[2048];
        // Without md5 the last three arguments are empty, so the entry ends after the cmd line.
        std::snprintf(entry, sizeof entry, "[list%u]\r\naction=3\r\nsrcfile=%s/%s\r\ndestfile=%s\r\ncmd=DEC\r\n%s%s%s",
                      static_cast<unsigned>(i), o.baseUrl.c_str(), name.c_str(), name.c_str(),
                      o.md5 ? "md5=" : "", o.md5 ? FileMd5Hex(pack).c_str() : "", o.md5 ? "\r\n" : "");
        list += entry;
    }
    // The closing section takes the next free number: two folders give list0, list1 and a list2
    // with action=0.
    list += "[list" + std::to_string(o.folders.size()) + "]\r\naction=0\r\n";
    std::string config = "[config]\r\n" + o.version + "=" + o.baseUrl + "/list.ini\r\n";
    if (o.other) config += "other=" + o.baseUrl + "/list.ini\r\n";
    if (!WriteText(CombinePath(o.outDir, "list.ini"), list) || !WriteText(CombinePath(o.outDir, "config.ini"), config)) {
        error = "cannot write the list or the configuration file";
        return false;
    }
    return true;
}
