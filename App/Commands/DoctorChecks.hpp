#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

// What tevara doctor asks of the machine. The system answers in DoctorCommand.cpp; tests answer
// with fakes, so each check's verdict can be tried on machines this one is not.
class DoctorProbe {
public:
    enum class Bus { Session, System };

    virtual ~DoctorProbe() = default;
    virtual std::optional<std::string> environment(const char* name) const = 0;
    // GTK opened the display the environment names.
    virtual bool opensDisplay() const = 0;
    // WebKitGTK's version at run time, and the one tevara was built against.
    virtual std::array<unsigned, 3> webKitVersion() const = 0;
    virtual std::array<unsigned, 3> webKitBuildVersion() const = 0;
    virtual bool sessionBus() const = 0;
    // The name has an owner on the bus, or the bus can start one.
    virtual bool busNameAvailable(Bus bus, const char* name) const = 0;
    // GStreamer's device monitor finds a camera (V4L2 or PipeWire).
    virtual bool cameraAvailable() const = 0;
    virtual bool videoDeviceNodes() const = 0; // /dev/video*
    // The name of the application that opens mailto: links.
    virtual std::optional<std::string> mailHandler() const = 0;
    virtual bool hasProgram(const char* name) const = 0;
    // The MIME type the shared MIME database gives a file name.
    virtual std::string mimeTypeOf(const char* fileName) const = 0;
};

struct DoctorFinding {
    enum class Verdict { Ok, Warning, Failed };
    Verdict verdict;
    std::string check;
    // What was found and, unless all is well, what to do.
    std::string text;
};

// The checks. Display, WebKitGTK and the MIME database are required: without them no app runs;
// the others only take a service from the apps.
DoctorFinding checkDisplay(const DoctorProbe& probe);
DoctorFinding checkWebKit(const DoctorProbe& probe);
DoctorFinding checkSessionBus(const DoctorProbe& probe);
DoctorFinding checkPortals(const DoctorProbe& probe);
DoctorFinding checkNetworkManager(const DoctorProbe& probe);
DoctorFinding checkGeoClue(const DoctorProbe& probe);
DoctorFinding checkCamera(const DoctorProbe& probe);
DoctorFinding checkMailHandler(const DoctorProbe& probe);
DoctorFinding checkMimeDatabase(const DoctorProbe& probe);

// Every check, in the order they are printed.
std::vector<DoctorFinding> runDoctorChecks(const DoctorProbe& probe);
// "ok       display: ...", "warning  GeoClue: ...", "FAILED   display: ...".
std::string doctorLine(const DoctorFinding& finding);
