#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The folder an export makes, written whole before it gets its name: it is made as a hidden
// folder beside its final place and renamed there only when everything in it is written and
// on the disk, never over a folder that is there (the next free name is taken). A cancel or a
// failure removes it again; after a kill it is left, locked by nobody, and the next export into
// the same place removes it (sweep_unfinished_exports). Everything in it is reached from its
// descriptor, and nothing in it is followed through a link.
class export_folder {
public:
    // Makes the hidden folder in `parent`; throws std::runtime_error, with the reason, when
    // it cannot be made there (the folder cannot be written, is missing, the disk is full).
    explicit export_folder(const QString& parent);
    ~export_folder();
    export_folder(const export_folder&) = delete;
    export_folder& operator=(const export_folder&) = delete;

    // Writes a new file at the relative path ("thumbnails/01.jpg"), making the folders on the
    // way, and puts it on the disk; throws with the reason when it cannot.
    void write_file(const QString& relative, const QByteArray& bytes);
    // Makes a folder at the relative path, and the folders on the way.
    void make_folder(const QString& relative);

    // Renames the folder to the first of name_for(1), name_for(2), ... that is free in the
    // parent and returns its path; from then on it stays.
    QString finish(const std::function<QString(int sequence)>& name_for);

    QString hidden_path() const;

private:
    int folder_at(const QString& relative, bool make);
    void remove_unfinished();

    QString parent_;
    QByteArray name_;
    int parent_fd_ = -1;
    int fd_ = -1;
    bool finished_ = false;
};

// The prefix of the hidden folders that exports write in.
inline constexpr char unfinished_export_prefix[] = ".kestrova-export-";

// Removes the hidden folders of exports into `parent` that no running export holds: what a
// kill in the middle of an export left behind. Nothing else there is touched.
void sweep_unfinished_exports(const QString& parent);
