#pragma once
// What a program made of the runner and the game's code needs: starting the runner with the
// compiled code, checking the data file against the game's numbering, and the release log.
#include "runner/Font/Font.h"
#include "runner/Graphics/Shader.h"
#include "runner/Object/Object_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Run/Run_Main.h"
#include "runner/Run/StartUp.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Sprite/Sprite.h"
