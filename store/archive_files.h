#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <sys/types.h>

// The one kit for the program's own files and folders: a folder is held by its descriptor, and
// a folder of the program's own (the trash, the import's folder, data, the copies, the
// thumbnail cache's folders) is opened from its parent's descriptor without following a link,
// so nothing is ever written, moved or deleted through a link out of the archive. A file is
// written whole under a hidden name beside its place, synced, given its mode, and then given
// its name, so that no reader ever finds half of one.

// Something other than a folder of the program's own where one should be: a link (to a folder
// elsewhere, which would be written through), a file, a device. Nothing is done through it.
struct link_in_the_way : std::runtime_error {
    link_in_the_way(const QString& path, const QString& found);
    QString path;
    QString found;  // what stands there, in a few words: "a link to /tmp/x"
};

// What stands at a path, without following a link.
enum class entry_kind { nothing, file, folder, link, other };

entry_kind kind_of_entry(const QString& path);
// A few words on what stands at path, for a message: "a link to /elsewhere", "a file".
QString described_entry(const QString& path);

// A call of the system that failed: what was being done, and the system's own words for why
// ("No space left on device").
struct file_error : std::runtime_error {
    file_error(const QString& what, const QString& reason);
    QString reason;
};

// Throws file_error with what and the system's own words for errno.
[[noreturn]] void fail_with_errno(const QString& what);

// A rename that never replaces: renameat2 with RENAME_NOREPLACE, or a hard link and an unlink
// where the file system lacks it. False, with errno EEXIST, when the name is taken; false with
// errno set on any other failure.
bool rename_no_replace(int from_folder, const QByteArray& from, int to_folder, const QByteArray& to);
bool rename_no_replace(const QString& from, const QString& to);
// Makes the database or another file of the archive's own that SQLite opens by its path:
// private (private_file_mode) from its first byte whatever the umask, since SQLite gives its
// journals the mode of the file they belong to. An existing regular file is left as it is;
// a link or anything else there throws link_in_the_way, since SQLite would follow it.
void create_private_file(const char* path);

// Renames from to the first of name_for(1), name_for(2), ... that nothing has; never replaces
// one. Returns the name given; throws saying why when it cannot rename.
QString rename_to_free_name(const QString& from, const std::function<QString(int sequence)>& name_for);

// Syncs the folder at path, so that a rename in it survives a power cut; throws saying why not.
void sync_folder(const QString& path);

// An open folder, held by its descriptor: what is done in it stays in it, whatever becomes of
// the path that led to it.
class folder {
public:
    // The folder at path as the user made it (the archive folder, images, the cache's root):
    // a link to a folder is followed. Throws when no folder can be opened there.
    static folder at(const QString& path);
    // The same, made with its parents (mode for the last) when missing.
    static folder made_at(const QString& path, mode_t mode);
    // A folder of the program's own at path, made with mode when missing: a relative path is
    // walked from the working folder one name at a time, never through a link; an absolute one
    // is opened from its parent as the user made it. Throws like own.
    static folder own_at(const QString& path, mode_t mode);
    // The same without making anything: nothing when it is missing.
    static std::optional<folder> own_at_if_there(const QString& path);

    folder(folder&& other) noexcept;
    folder& operator=(folder&& other) noexcept;
    folder(const folder&) = delete;
    folder& operator=(const folder&) = delete;
    ~folder();

    // A folder of the program's own inside this one, never through a link: made with mode when
    // missing. Throws link_in_the_way when a link stands there, file_error when it cannot be
    // made or opened (a file there: "Not a directory").
    folder own(const QString& name, mode_t mode) const;
    // The same without making it: nothing when it is missing.
    std::optional<folder> own_if_there(const QString& name) const;

    int descriptor() const { return fd_; }
    const QString& path() const { return path_; }
    QString path_of(const QString& name) const { return path_ + u'/' + name; }

    entry_kind kind_of(const QString& name) const;
    // The names of the regular files in it, hidden ones included; links and folders are left out.
    QStringList file_names() const;
    // Deletes the regular file of that name, never a link's target or a folder; false when
    // there is none or it cannot be deleted (errno says why).
    bool remove_file(const QString& name) const;
    // Moves name to to_name in the folder to, never over another file; false with errno EEXIST
    // when to_name is taken, or set by the failing call.
    bool move_no_replace(const QString& name, const folder& to, const QString& to_name) const;
    // Throws saying why the folder cannot be synced.
    void sync() const;

private:
    folder(int fd, QString path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    QString path_;
};

// Whether a file's name is to outlive a power cut: the archive's records, history, copies and
// pictures are; the lists of held pictures and the thumbnails, remade at will, are not.
enum class durability { synced, unsynced };

// A file being written in a folder under a hidden name no other file has, with its mode from
// its first byte whatever the umask; removed again unless it is kept under its final name.
class new_file {
public:
    // Throws when the file cannot be made.
    new_file(const folder& in, const QString& prefix, mode_t mode);
    ~new_file();
    new_file(const new_file&) = delete;
    new_file& operator=(const new_file&) = delete;

    int descriptor() const { return fd_; }
    QString path() const { return folder_path_ + u'/' + name_; }

    // Throws with the system's reason (a full disk) when not every byte could be written.
    void write(QByteArrayView bytes);
    // Flushes what was written to the disk; throws when it cannot (a file system that allocates
    // late reports a full disk only here).
    void sync();

    // Gives the file its name in folder to without replacing anything; false when the name is
    // taken. Syncs the file and then the folder first when durable.
    bool keep_as(const folder& to, const QString& name, durability how = durability::synced);
    // Gives it the first of name_for(1), name_for(2), ... that is free; returns that name.
    QString keep_as_free(const folder& to, const std::function<QString(int sequence)>& name_for,
                         durability how = durability::synced);
    // Gives it the name, replacing the file that has it.
    void keep_in_place_of(const folder& to, const QString& name, durability how = durability::synced);

private:
    void before_keeping(durability how);
    int folder_fd_ = -1;  // a descriptor of its own, so the file can be removed whatever happened to the folder object
    QString folder_path_;
    QString name_;
    int fd_ = -1;
    bool kept_ = false;
};

// Writes bytes whole as name in the folder: beside it under a hidden name, synced, with mode,
// renamed into place (never over another file unless replace), the folder synced. Returns false
// when the name is taken and replace is not asked; throws saying why on any failure.
bool write_whole_file(const folder& in, const QString& name, QByteArrayView bytes, mode_t mode, bool replace = false,
                      durability how = durability::synced);
