#pragma once
// Paths: control points with a speed factor each, from which the followed polyline is derived
// (the points themselves, or a subdivided smooth curve), and the table of paths by index.
#include <cstddef>
#include <cstdint>
#include <vector>

struct PathPoint {
    float x, y, speed;
};
struct PathComputedPoint {
    float x, y, speed;
    float distance;  // along the polyline from the first computed point
};

class CPath {
public:
    // Kind, closed flag, precision and points of a stored record; false when it does not fit.
    bool Load(const uint8_t* record, size_t size);
    void Assign(const CPath& source);
    void Append(const CPath* source);

    int32_t AddPoint(float x, float y, float speed);
    void InsertPoint(int32_t n, float x, float y, float speed);
    void ChangePoint(int32_t n, float x, float y, float speed);
    void DeletePoint(int32_t n);
    void Clear();
    // Replaces the control points at once (a search's result), one recompute.
    void SetPoints(std::vector<PathPoint> points);

    void Reverse();
    void Shift(float dx, float dy);
    void Flip();
    void Mirror();
    void Rotate(float degrees);
    void Rescale(float sx, float sy);

    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    void SetPrecision(int32_t precision);

    // t is clamped to 0..1; the speed is in percent.
    void GetPosition(float t, float* x, float* y, float* speed) const;
    float GetX(float t) const;
    float GetY(float t) const;
    float GetSpeed(float t) const;

    float GetLength() const { return m_length; }
    // A shared (0, 0, 1) outside 0..count-1.
    const PathPoint& GetPoint(int32_t n) const;
    int32_t GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed; }
    int32_t GetPrecision() const { return m_precision; }
    int32_t GetCount() const { return int32_t(m_points.size()); }
    const std::vector<PathComputedPoint>& Computed() const { return m_computed; }

    // Line strips through the current depth and draw colour; absolute draws where the path
    // lies, else shifted so that it starts at (x, y).
    void Draw(float x, float y, bool absolute) const;

private:
    void Recompute();
    void ComputeSmooth();
    void Subdivide(int32_t depth, PathPoint a, PathPoint b, PathPoint c);
    void AddComputed(const PathPoint& p);
    // Applies change to every point shifted by minus the bounding box centre.
    template <typename Change>
    void AboutCentre(Change change);

    std::vector<PathPoint> m_points;
    std::vector<PathComputedPoint> m_computed;
    int32_t m_kind = 0;
    bool m_closed = true;
    int32_t m_precision = 4;
    float m_length = 0.0f;
};

// The PATH chunk; false (with the load's failure message) for a damaged chunk.
bool Path_Load(const uint8_t* body, size_t size, const uint8_t* file, size_t fileSize);
CPath* Path_Get(int32_t index);
bool Path_Exists(int32_t index);
// "<undefined>" when the path does not exist.
const char* Path_GetName(int32_t index);
int32_t Path_FindByName(const char* name);
int32_t Path_Add();
int32_t Path_Duplicate(int32_t index);
// Raises on self-assignment.
bool Path_Assign(int32_t target, int32_t source);
bool Path_Delete(int32_t index);
void Path_FreeAll();
int32_t Path_CountUsed();
// Slots in the table, used or not.
int32_t Path_Count();
