#pragma once
// The video manager for tests: a manager record made without its threads (a
// test runs the manager's passes itself with VID_fn_vManagerPass), or with
// them, and a scope that makes a ".\video\" folder in a fresh working
// folder for the videos a test writes.
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "engine/rendering/video/VID_Manager.h"
#include "engine/foundation/base/BAS_Threads.h"

namespace videokit {

// VID_g_pManager for the scope. Threaded: VID_fn_vInitManager (the manager
// thread runs) and VID_fn_vCloseManager at the end; otherwise the record
// alone, emptied by VID_fn_vStopAll at the end.
class ManagerScope {
public:
    explicit ManagerScope(bool threaded = false, DWORD idealProcessor = 1) : threaded_(threaded) {
        manager_ = static_cast<VID_cl_Manager*>(std::malloc(sizeof(VID_cl_Manager)));
        if (threaded) {
            VID_g_pManager = VID_fn_vInitManager(manager_, idealProcessor);
        } else {
            new (manager_) VID_cl_Manager{};
            VID_g_pManager = manager_;
        }
    }
    ~ManagerScope() {
        if (threaded_)
            VID_fn_vCloseManager(manager_);
        else
            VID_fn_vStopAll(manager_);
        BAS_fn_vFreeArray(&manager_->m_stSaved);
        std::free(manager_);
        VID_g_pManager = nullptr;
    }
    ManagerScope(const ManagerScope&) = delete;
    ManagerScope& operator=(const ManagerScope&) = delete;
    VID_cl_Manager* operator->() const { return manager_; }
    VID_cl_Manager* get() const { return manager_; }

    // The queued commands, from the head.
    template <class F> void ForEachCommand(F f) const {
        for (VID_cl_ManagerCommand* c = manager_->m_pCommands; c; c = c->m_pNext) f(c);
    }
    size_t CommandCount() const {
        size_t n = 0;
        ForEachCommand([&](VID_cl_ManagerCommand*) { ++n; });
        return n;
    }

private:
    VID_cl_Manager* manager_;
    bool threaded_;
};

// Runs the test in a fresh working folder holding an empty "video" folder.
class VideoFolderScope {
public:
    explicit VideoFolderScope(const std::string& name) : saved_(std::filesystem::current_path()) {
        root_ = std::filesystem::temp_directory_path() /
                ("kolm_video_" + name + "_" + std::to_string(GetCurrentProcessId()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "video");
        std::filesystem::current_path(root_);
    }
    ~VideoFolderScope() {
        std::filesystem::current_path(saved_);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    VideoFolderScope(const VideoFolderScope&) = delete;
    VideoFolderScope& operator=(const VideoFolderScope&) = delete;
    std::string VideoPath(const std::string& file) const { return (root_ / "video" / file).string(); }

private:
    std::filesystem::path saved_;
    std::filesystem::path root_;
};

}  // namespace videokit
