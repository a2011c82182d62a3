#pragma once
// Motion planning: grids of blocked and free cells searched breadth-first into paths, and
// straight and potential-field steps and paths that move an instance round obstacles.
#include <cstdint>
#include <vector>

class CInstance;
class CPath;

// Cell (h, v) at h x rows + v: 0 free, -1 blocked, positive while a search labels it.
class CGrid {
public:
    CGrid(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight);

    void AddInstance(CInstance* instance, bool precise);
    bool FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiagonal);
    void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);

    int32_t left, top, cellWidth, cellHeight, columns, rows;
    std::vector<int32_t> cells;

private:
    bool Inside(int32_t x, int32_t y) const;
    int32_t CellAt(int32_t x, int32_t y) const;
    void BuildPath(CPath* path, int32_t start, int32_t goal, int32_t xs, int32_t ys, int32_t xg, int32_t yg,
                   bool allowDiagonal);
};

// -1 for a cell size below 1, negative columns or rows, or more cells than 32 bits count.
int32_t Grid_Create(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight);
void Grid_Destroy(int32_t id);
CGrid* Grid_Get(int32_t id);
void Grid_AddCell(int32_t id, int32_t h, int32_t v);
void Grid_ClearCell(int32_t id, int32_t h, int32_t v);
void Grid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void Grid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void Grid_AddInstance(int32_t id, CInstance* instance, bool precise);
void Grid_ClearAll(int32_t id);
int32_t Grid_GetCell(int32_t id, int32_t h, int32_t v);
bool Grid_Path(int32_t id, CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiagonal);
void Grid_Draw(int32_t id);
// Raises for a missing grid or one whose size differs.
void Grid_ToDsGrid(int32_t id, int32_t dsGrid);
void Grid_FreeAll();
// Live grids; slots receives the table's length when given.
int32_t Grid_Count(int32_t* slots);

struct MotionSettings {
    float maxRotation = 30.0f;
    float rotationStep = 10.0f;
    float ahead = 3.0f;
    bool rotateOnSpot = true;
};
const MotionSettings& Motion_Settings();
void Motion_PotentialSettings(float maxRotation, float rotationStep, float ahead, bool rotateOnSpot);

// Target -3: any instance (check all) or any solid one; else the instances the target names.
bool Motion_FreeAt(CInstance* instance, float x, float y, int32_t target, bool checkAll);
float Motion_PointDirection(float x1, float y1, float x2, float y2);
bool Motion_LinearStep(CInstance* instance, float xg, float yg, float step, int32_t target, bool checkAll);
bool Motion_LinearPath(CInstance* instance, CPath* path, float xg, float yg, float step, int32_t target,
                       bool checkAll);
bool Motion_TryDirection(float direction, CInstance* instance, float step, int32_t target, bool checkAll);
bool Motion_PotentialStep(CInstance* instance, float xg, float yg, float step, int32_t target, bool checkAll);
bool Motion_PotentialPath(CInstance* instance, CPath* path, float xg, float yg, float step, float factor,
                          int32_t target, bool checkAll);
