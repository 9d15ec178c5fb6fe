// FileUtils for the scripts: FileUtils.Instance with every public operation and property of
// the file utilities except GetCacheLuaFile (the Lua loader's own), plus the static HostPath,
// ProjectPath and ToNetSize. Byte arrays are Lua strings; GetLuaFullPath returns the path and
// the `exists` flag as two results.
//
// The frame routines (onloadData, onloadImage, DownloadFile) start on the application
// manager's routine runner and return true when they started. onloadData(path, handler, fail)
// picks the overload by the handler's parameters: a handler declaring exactly one parameter
// gets the body as text, any other handler gets (path, bytes).
//
// Loaded textures reach the scripts as Texture2D userdata (width, height, name).

#include <lua5.3/lua.hpp>

#include <memory>
#include <string>
#include <tuple>

#include "engine/asset/Asset.h"
#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaValue.h"
#include "host/script/BindingSupport.h"
#include "host/script/HostBindings.h"
#include "host/script/WidgetCallbacks.h"
#include "host/util/FileUtils.h"

namespace host {
namespace {

using engine::LuaFunction;
using engine::Texture2D;

// A texture as a Lua value of the function's state (nil when there is none).
engine::LuaValue TextureValue(const LuaFunction& function,
                              const std::shared_ptr<const Texture2D>& texture) {
    // Threads of one Lua state share their registry, so a reference made on the main thread also
    // holds in a coroutine, and the main thread outlives any coroutine that passed the handler in.
    // With no state or no texture the result is an empty LuaValue.
    lua_State* L = function.Ref().MainThread();
    if (L == nullptr || !texture) return {};
    engine::LuaStackGuard guard(L);
    // The push takes a pointer to a non-const texture, while the loader delivers a const one. The
    // cast copies no pixels and shares ownership. BindTexture registers getters only, so its
    // properties give scripts no way to write to the texture.
    engine::LuaStack<std::shared_ptr<Texture2D>>::Push(L,
                                                       std::const_pointer_cast<Texture2D>(texture));
    // The reference is taken while the userdata is still on top of the stack, before the guard
    // goes out of scope, so the value outlives its stack slot.
    return engine::LuaValue(engine::LuaOther{engine::LuaRef::FromStack(L, -1)});
}

// A missing function gives an empty handler instead of a closure with nothing to call. Otherwise
// the closure holds its own copy of the LuaFunction, because the routine may call it frames after
// the binding has returned.
FileUtils::BytesHandler BytesCallback(const LuaFunction& handler) {
    if (!handler.Valid()) return {};
    return [handler](const std::string& path, const FileUtils::Bytes& data) {
        handler.Call(path, binding::ToText(data));
    };
}

void BindTexture(engine::LuaState& state) {
    state.Class("Texture2D")
        .Property<Texture2D>("width", [](Texture2D& t) { return t.width; })
        .Property<Texture2D>("height", [](Texture2D& t) { return t.height; })
        .Property<Texture2D>("name", [](Texture2D& t) { return t.name(); });
}

}  // namespace

void BindFileUtils(engine::LuaState& state) {
    BindTexture(state);
    using F = FileUtils;
    engine::LuaClass cls = state.Class("FileUtils");
    // HostPath, ProjectPath and ToNetSize are registered on the class and again on the instance,
    // so FileUtils.HostPath and FileUtils.Instance.HostPath read the same value. The unused F& is
    // what makes the second form an instance member.
    cls.Singleton<F>([] { return &F::Instance(); })
        .StaticProperty("HostPath", [] { return F::HostPath(); })
        .StaticProperty("ProjectPath", [] { return F::ProjectPath(); })
        .Static("ToNetSize", [](std::int64_t size) { return F::ToNetSize(size); })
        .Property<F>("WritablePath", [](F& f) { return f.WritablePath(); })
        .Property<F>("DataPath", [](F& f) { return f.DataPath(); })
        .Property<F>("PackagedPath", [](F& f) { return f.PackagedPath(); })
        .Property<F>("HostPath", [](F&) { return F::HostPath(); })
        .Property<F>("ProjectPath", [](F&) { return F::ProjectPath(); })
        .Property<F>("cacheLuaFileSize", [](F& f) { return f.cacheLuaFileSize(); });

    // Path resolution and the Lua file cache.
    cls.Method<F>("GetFullPath", &F::GetFullPath)
        .Method<F>("GetLuaFullPath",
                   [](F& f, const std::string& filename) {
                       bool exists = false;
                       // GetLuaFullPath fills exists by reference, so it runs as its own statement
                       // before the tuple takes the flag. A script writes: local path, exists =
                       // FileUtils.Instance:GetLuaFullPath(name).
                       std::string path = f.GetLuaFullPath(filename, exists);
                       return std::make_tuple(std::move(path), exists);
                   })
        .Method<F>("RemoveCacheLuaFile", &F::RemoveCacheLuaFile)
        .Method<F>("clearFilePath", &F::clearFilePath);

    // Reading and writing.
    cls.Method<F>("GetBytesFromFile",
                  [](F& f, const std::string& name) -> std::optional<std::string> {
                      auto bytes = f.GetBytesFromFile(name);
                      // No result and an empty byte array stay apart: the first goes back as
                      // nullopt, the second as an empty text.
                      if (!bytes) return std::nullopt;
                      return binding::ToText(*bytes);
                  })
        .Method<F>("GetStringFromFile", &F::GetStringFromFile)
        .Method<F>("ReadFile", &F::ReadFile)
        .Method<F>("WriteFile",
                   [](F& f, const std::string& name, const std::string& content) {
                       return f.WriteFile(name, content);
                   })
        .Method<F>("WriteBytes",
                   [](F& f, const std::string& name, const std::string& bytes) {
                       // Lua strings carry bytes both ways: ToBytes here is the counterpart of
                       // ToText in GetBytesFromFile.
                       return f.WriteBytes(name, binding::ToBytes(bytes));
                   })
        .Method<F>("WriteFileEnc",
                   [](F& f, const std::string& name, const std::string& content) {
                       return f.WriteFileEnc(name, content);
                   })
        .Method<F>("ReadFileEnc", &F::ReadFileEnc)
        .Method<F>("SaveTextureToFile", &F::SaveTextureToFile);

    // Files and folders.
    cls.Method<F>("ExistFile", &F::ExistFile)
        .Method<F>("ExistDir", &F::ExistDir)
        .Method<F>("DelFile", &F::DelFile)
        .Method<F>("CreateDic", &F::CreateDic)
        .Method<F>("DeleteDic", [](F& f, const std::string& path) { return f.DeleteDic(path); })
        .Method<F>("DeleteDic", [](F& f, const std::string& path,
                                   bool delSelf) { return f.DeleteDic(path, delSelf); })
        .Method<F>("FindAndDelPath", &F::FindAndDelPath)
        .Method<F>("FindAndDelFileType", &F::FindAndDelFileType)
        .Method<F>("DeleteEmptyDic", &F::DeleteEmptyDic)
        .Method<F>("isEmptyDic", &F::isEmptyDic)
        .Method<F>("CopyPath", &F::CopyPath)
        .Method<F>("CopyFolder", &F::CopyFolder)
        .Method<F>("ToNetSize", [](F&, std::int64_t size) { return F::ToNetSize(size); })
        .Method<F>("HashedLuaName",
                   [](F&, const std::string& name) { return F::HashedLuaName(name); });

    // Frame routines on the application manager's runner.
    cls.Method<F>("onloadData",
                  [](F&, const std::string& path, LuaFunction handler, LuaFunction fail) {
                      auto failhandle = binding::ToCallback<>(fail);
                      // Valid comes first so that the parameters of a missing function are not
                      // counted; such a call takes the bytes path with an empty handler.
                      // function(body) declares one parameter and gets the text, function(path,
                      // bytes) declares two and gets both. A handler written as function(self,
                      // body) also declares two, so it receives the path as self.
                      if (handler.Valid() && binding::ParameterCount(handler) == 1) {
                          F::TextHandler text = [handler](const std::string& body) {
                              handler.Call(body);
                          };
                          return binding::StartOnRunner(F::onloadData(path, text, failhandle));
                      }
                      return binding::StartOnRunner(
                          F::onloadData(path, BytesCallback(handler), failhandle));
                  })
        .Method<F>("onloadData",
                   [](F&, const std::string& path, LuaFunction process, LuaFunction handler,
                      LuaFunction fail) {
                       // With a progress function the parameter count is not looked at: the
                       // handler gets (path, bytes) here even if it declares one parameter, which
                       // then holds the path, not the body.
                       return binding::StartOnRunner(
                           F::onloadData(path, binding::ToCallback<int>(process),
                                         BytesCallback(handler), binding::ToCallback<>(fail)));
                   })
        .Method<F>("onloadImage",
                   [](F&, const std::string& path, LuaFunction handler, LuaFunction fail) {
                       // Stays empty when the script passed no handler, so the routine gets an
                       // empty TextureHandler and TextureValue is not reached.
                       F::TextureHandler onTexture;
                       if (handler.Valid()) {
                           onTexture = [handler](const std::string& p,
                                                 std::shared_ptr<const Texture2D> texture) {
                               handler.Call(p, TextureValue(handler, texture));
                           };
                       }
                       return binding::StartOnRunner(
                           F::onloadImage(path, onTexture, binding::ToCallback<>(fail)));
                   })
        .Method<F>(
            "DownloadFile", [](F&, int timeout, const std::string& url,
                               const std::string& localFile, LuaFunction process, LuaFunction ret) {
                // There is no separate fail function here: process is called with an int and ret
                // with a bool. What the script gets back at once concerns only the start of the
                // routine, so the outcome has to be taken from ret.
                return binding::StartOnRunner(F::DownloadFile(timeout, url, localFile,
                                                              binding::ToCallback<int>(process),
                                                              binding::ToCallback<bool>(ret)));
            });
}

}  // namespace host
