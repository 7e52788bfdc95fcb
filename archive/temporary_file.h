#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>

// Files written whole before they get their name: a reader never finds half of one under it.
namespace backups {

// Creates the folder private to its owner when missing (whatever the umask); throws when
// something else stands at its path.
void make_private_folder(const QString& folder);

// Renames from to the first of name_for(1), name_for(2), ... that no file has; never replaces
// one. Returns the name given; throws when it cannot rename.
QString rename_to_free_name(const QString& from, const std::function<QString(int sequence)>& name_for);

// Makes a rename in the folder survive a crash.
void sync_folder(const QString& folder);

// A file in a folder under a hidden name that no kept file has, private (0600) from its first
// byte whatever the umask, and removed again unless it is kept under its final name.
class temporary_file {
public:
    // Throws when the file cannot be created.
    temporary_file(const QString& folder, const QString& prefix);
    ~temporary_file();
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;

    QString path() const { return QFile::decodeName(path_); }
    int descriptor() const { return fd_; }

    // Flushes what was written to the disk; throws when it cannot.
    void sync();
    // Gives the file its name, as rename_to_free_name; from then on it is no longer removed.
    QString keep_as(const std::function<QString(int sequence)>& name_for);
    // Gives the file the name, replacing what has it; throws when it cannot rename.
    void keep_in_place_of(const QString& name);

private:
    int fd_ = -1;
    QByteArray path_;
    bool kept_ = false;
};

}  // namespace backups
