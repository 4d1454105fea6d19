#include "support/love_render.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <system_error>

#include "support/bmfont_compose.h"
#include "support/temp_folder.h"

namespace glyphgrid::testing {

namespace fs = std::filesystem;

namespace {

// The engine's settings: a small window (the graphics module needs one), no sound, nothing but
// the modules drawing needs.
constexpr const char* kConfLua = R"lua(function love.conf(t)
    t.identity = "glyphgrid_engine_check"
    t.window.title = "glyphgrid engine check"
    t.window.width = 64
    t.window.height = 64
    t.window.resizable = false
    t.window.vsync = 0
    t.window.msaa = 0
    t.window.highdpi = false
    t.gammacorrect = false
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.physics = false
    t.modules.video = false
    t.modules.touch = false
end
)lua";

// Draws the texts of the job file and writes the canvas as PNG. Arguments: the descriptor's
// path inside the game folder, the job file, the output file. The job file holds a header line
// "width height count", then per text "x y bytes", a line feed and that many bytes of UTF-8.
// Any Lua error ends love at once with status 3 (its own handler would show the error in the
// window and wait for ever).
constexpr const char* kMainLua = R"lua(local function fail(message)
    io.stderr:write("love_render: " .. message .. "\n")
    io.stderr:flush()
    os.exit(3)
end

function love.errorhandler(message)
    fail("Lua error: " .. tostring(message) .. "\n" .. debug.traceback())
end

local function readAll(path)
    local file, err = io.open(path, "rb")
    if not file then fail("cannot open " .. tostring(path) .. ": " .. tostring(err)) end
    local bytes = file:read("*a")
    file:close()
    return bytes
end

function love.load(args)
    local fontPath, jobPath, outPath = args[1], args[2], args[3]
    if not outPath then fail("usage: love GAME FONT JOB OUTPUT") end
    local job = readAll(jobPath)
    local pos = 1
    local function numbers()
        local s, e, a, b, c = job:find("^(%-?%d+) (%-?%d+) (%d+)\n", pos)
        if not s then fail("malformed job file at byte " .. pos) end
        pos = e + 1
        return tonumber(a), tonumber(b), tonumber(c)
    end
    local width, height, count = numbers()

    love.graphics.setDefaultFilter("nearest", "nearest")
    local font = love.graphics.newFont(fontPath)
    local canvas = love.graphics.newCanvas(width, height)
    love.graphics.setCanvas(canvas)
    love.graphics.clear(0, 0, 0, 1)
    love.graphics.setBlendMode("alpha", "alphamultiply")
    love.graphics.setColor(1, 1, 1, 1)
    love.graphics.setFont(font)
    for _ = 1, count do
        local x, y, n = numbers()
        love.graphics.print(job:sub(pos, pos + n - 1), x, y)
        pos = pos + n
    end
    love.graphics.setCanvas()

    local png = canvas:newImageData():encode("png"):getString()
    local out, err = io.open(outPath, "wb")
    if not out then fail("cannot write " .. outPath .. ": " .. tostring(err)) end
    out:write(png)
    out:close()
    io.stdout:write("love_render: drew " .. count .. " texts with " .. fontPath .. "\n")
    love.event.quit(0)
end
)lua";

// A word for the shell, in single quotes.
std::string Quoted(const std::string& word) {
    std::string out = "'";
    for (const char c : word) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// The last lines of a log, for a one-line problem.
std::string Tail(const std::string& log, size_t lines) {
    size_t end = log.size();
    while (end > 0 && log[end - 1] == '\n') --end;
    size_t start = end;
    for (size_t n = 0; n < lines && start > 0; ++n) {
        start = log.rfind('\n', start - 1);
        if (start == std::string::npos) {
            start = 0;
            break;
        }
    }
    std::string tail = log.substr(start, end - start);
    for (char& c : tail) {
        if (c == '\n') c = '|';
    }
    return tail;
}

// What went wrong in love's words: the script's own line when it wrote one (a Lua error's
// traceback follows it), else the end of the log.
std::string Reason(const std::string& log) {
    const size_t at = log.find("love_render: ");
    if (at == std::string::npos) return Tail(log, 8);
    const size_t end = log.find('\n', at);
    return log.substr(at, end == std::string::npos ? end : end - at);
}

}  // namespace

bool ProgramOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty entry stands for the working folder.
        const fs::path folder = dir.empty() ? fs::current_path() : fs::path(dir);
        if (access((folder / name).c_str(), X_OK) == 0) return true;
    }
    return false;
}

LoveResult RenderWithLove(const fs::path& work, const std::string& display, const fs::path& fnt,
                          int width, int height, const std::vector<PlacedText>& texts,
                          int timeoutSeconds) {
    LoveResult result;
    FntFont font;
    std::string error;
    if (!ParseFntText(ReadFile(fnt.string()), font, error)) {
        result.problem = fnt.string() + ": " + error;
        return result;
    }

    // LÖVE reads only inside its game folder (and its save folder): the descriptor and its
    // pages are copied next to the script.
    const fs::path game = work / "game";
    std::error_code failed;
    fs::create_directories(game / "font", failed);
    if (failed) {
        result.problem = (game / "font").string() + ": " + failed.message();
        return result;
    }
    WriteFile((game / "conf.lua").string(), kConfLua);
    WriteFile((game / "main.lua").string(), kMainLua);
    fs::copy_file(fnt, game / "font" / fnt.filename(), fs::copy_options::overwrite_existing,
                  failed);
    for (const auto& [id, file] : font.pageFiles) {
        if (failed) break;
        fs::copy_file(fnt.parent_path() / file, game / "font" / file,
                      fs::copy_options::overwrite_existing, failed);
    }
    if (failed) {
        result.problem = "copying the descriptor and its pages: " + failed.message();
        return result;
    }

    std::string job = std::to_string(width) + " " + std::to_string(height) + " " +
                      std::to_string(texts.size()) + "\n";
    for (const PlacedText& t : texts) {
        job += std::to_string(t.x) + " " + std::to_string(t.y) + " " +
               std::to_string(t.text.size()) + "\n" + t.text;
    }
    const fs::path jobFile = work / "job.txt";
    const fs::path output = work / "love.png";
    const fs::path logFile = work / "love.log";
    WriteFile(jobFile.string(), job);
    fs::remove(output, failed);

    // A private data folder keeps love's save folder out of the user's home; the dummy audio
    // driver keeps SDL from looking for a sound server.
    const std::string command =
        "cd " + Quoted(work.string()) + " && env -u WAYLAND_DISPLAY DISPLAY=" + Quoted(display) +
        " XDG_DATA_HOME=" + Quoted((work / "data").string()) + " SDL_AUDIODRIVER=dummy" +
        " timeout -k 10 " + std::to_string(timeoutSeconds) + " love " + Quoted(game.string()) +
        " " + Quoted("font/" + fnt.filename().string()) + " " + Quoted(jobFile.string()) + " " +
        Quoted(output.string()) + " >" + Quoted(logFile.string()) + " 2>&1";
    const int raw = std::system(command.c_str());
    const int status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.log = ReadFile(logFile.string());
    if (status == 124 || status == 137) {
        result.problem = "love did not finish within " + std::to_string(timeoutSeconds) +
                         " s and was stopped; its log: " + Tail(result.log, 5);
        return result;
    }
    if (status == 127) {
        result.problem = "love could not be started (is it installed?): " + Tail(result.log, 2);
        return result;
    }
    if (status != 0) {
        result.problem =
            "love ended with status " + std::to_string(status) + ": " + Reason(result.log);
        return result;
    }
    if (!ReadPng(output, result.image)) {
        result.problem = "love ended normally but " + output.string() +
                         " is missing or not a PNG; its log: " + Tail(result.log, 5);
        return result;
    }
    if (result.image.width != width || result.image.height != height) {
        result.problem = "love's canvas came back " + std::to_string(result.image.width) + " x " +
                         std::to_string(result.image.height) + ", not " + std::to_string(width) +
                         " x " + std::to_string(height);
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace glyphgrid::testing
