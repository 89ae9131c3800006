#pragma once
// ZIP archives for tests, made with libzip as a packer elsewhere would make
// them (the test links libzip through the frame's common library).

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace tamme::test {

struct ZipEntry {
    enum Kind { File, Folder, Link, Fifo };
    std::string name;
    std::string data;
    Kind kind = File;
    mode_t mode = 0644;
    zip_int32_t method = ZIP_CM_DEFLATE;
};

inline QByteArray makeZip(const std::vector<ZipEntry>& entries)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("fixture.zip"));
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    for (const ZipEntry& entry : entries) {
        zip_int64_t index;
        if (entry.kind == ZipEntry::Folder) {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
            zip_set_file_compression(archive, zip_uint64_t(index), entry.method, 0);
        }
        EXPECT_GE(index, 0) << entry.name;
        const mode_t type = entry.kind == ZipEntry::Link     ? S_IFLNK
                           : entry.kind == ZipEntry::Folder ? S_IFDIR
                           : entry.kind == ZipEntry::Fifo   ? S_IFIFO
                                                            : S_IFREG;
        zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                         zip_uint32_t(type | entry.mode) << 16);
    }
    EXPECT_EQ(zip_close(archive), 0);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Damages the packed bytes of the first entry of that name, so that reading
// it fails while the archive still opens. The entry needs a few hundred bytes.
inline void damageEntry(QByteArray& archive, const char* name)
{
    const qsizetype data = archive.indexOf(name) + 200;
    ASSERT_LT(data + 40, archive.size());
    for (qsizetype i = data; i < data + 40; ++i)
        archive[i] = char(archive[i] ^ 0x5A);
}

}  // namespace tamme::test
