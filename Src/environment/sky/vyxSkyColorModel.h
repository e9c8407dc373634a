// Clear-sky colours for a place, a date and a time: a Perez sky distribution driven by the
// atmospheric turbidity, and sunlight colours from the sun's spectrum after the atmosphere.
#pragma once

#include <cstdint>
#include <vector>

#include "environment/sky/vyxSpectrumSamples.h"
#include "math/vyxVector4D.h"

class CSkyColorModel {
public:
    struct SPerez {
        float a, b, c, d, e;
    };

    // The alpha a sky colour writes is this times its brightness: the stars show only where the
    // sky is dark, which a dome lit by any sun above the horizon never is.
    static constexpr float kStarMaskGain = 8.0f;

    CSkyColorModel();
    virtual ~CSkyColorModel() = default;

    // The brightness of a colour as the model weighs it (the fourth component of its sun colours).
    static float Brightness(float green, float blue) { return 0.0722f * blue + 0.9278f * green; }

    // T below 1 becomes 1; rebuilds the sun colour table (kept when T is the one it was built for).
    void SetTurbidity(float turbidity);
    // Call SetTurbidity first.
    void SetLocationTime(float latitudeDegrees, float longitudeDegrees, int standardMeridian, int julianDay,
                         float hours);

    // The sky for a sun at (phi, theta), its luminance scaled by `luminanceScale`: the zenith values
    // and Perez coefficients (SetLocationTime sets the sun of its hour, unscaled).
    void SetSunAngles(float phi, float theta, float luminanceScale = 1.0f);

    // Packed A8R8G8B8; `maxBrightness` is raised to the brightness of the colour.
    std::uint32_t GetSkyColor(const kivMath::Vector3D& direction, float exposure, float& maxBrightness) const;
    // The zenith angle and azimuth GetSkyColor looks a direction up by (one just above the horizon
    // for directions below it); callers with fixed directions keep them for GetSkyColorAngles.
    static void DirectionToAngles(const kivMath::Vector3D& direction, float& theta, float& phi);
    std::uint32_t GetSkyColorAngles(float theta, float phi, float exposure, float& maxBrightness) const;
    // Red, green, blue and brightness, interpolated in the table; (0, 0, 0, 0) without a table.
    kivMath::Vector4D GetSunColor(float theta) const;

    float Perez(const SPerez& coefficients, float theta, float gamma, float zenithValue) const;
    std::uint32_t ToPackedColor(float x, float y, float luminance, float exposure, float& maxBrightness) const;
    // The sun's spectral radiance after the atmosphere at zenith angle theta.
    CSpectrumSamples GetSunSpectrum(float theta) const;
    void BuildSunColorTable(int size);
    void BuildGammaTable(float power);

    float GetTurbidity() const { return m_turbidity; }
    float GetSunPhi() const { return m_sunPhi; }
    float GetSunTheta() const { return m_sunTheta; }
    const kivMath::Vector3D& GetSunDirection() const { return m_sunDirection; }
    float GetZenithLuminance() const { return m_zenithY; }
    float GetZenithX() const { return m_zenithX; }
    float GetZenithChromaY() const { return m_zenithChromaY; }
    float GetHours() const { return m_hours; }
    const std::vector<kivMath::Vector4D>& GetSunColorTable() const { return m_sunColors; }
    int GetGamma(int i) const { return m_gamma[i & 0xFF]; }

private:
    float m_latitude = 0.0f, m_longitude = 0.0f;
    int m_standardMeridian = 0;  // degrees (the zone number times 15)
    int m_julianDay = 0;
    float m_hours = 0.0f;
    float m_turbidity = 1.0f;
    float m_sunPhi = 0.0f, m_sunTheta = 0.0f;
    kivMath::Vector3D m_sunDirection;
    float m_zenithY = 0.0f, m_zenithX = 0.0f, m_zenithChromaY = 0.0f;
    SPerez m_perezY{}, m_perezX{}, m_perezChromaY{};
    int m_gamma[256];
    int m_sunColorCount = 0;
    std::vector<kivMath::Vector4D> m_sunColors;
    float m_tableTurbidity = 0.0f;  // the turbidity the table was built for; 0 before the first
};
