function host = build_plugins_host ()
% BUILD_PLUGINS_HOST  The stand-in's answer to build_plugins' questions
% (scripts/build_plugins_host.m): MATLAB on 64-bit Windows on x86-64,
% whatever machine the test runs on, with the C++ compiler that
% ARBUSK_STANDIN_COMPILER names (mingw or msvc) set up, as
% mex.getCompilerConfigurations ('C++', 'Selected') describes it.
  host.octave = false;
  host.windows = true;
  host.machine = 'x86_64';
  switch getenv ('ARBUSK_STANDIN_COMPILER')
    case 'mingw'
      host.compiler = struct ('Name', 'MinGW64 Compiler (C++)', 'ShortName', 'mingw64-g++');
    case 'msvc'
      host.compiler = struct ('Name', 'Microsoft Visual C++ 2022', 'ShortName', 'MSVCPP170');
    otherwise
      error ('build_plugins_host:NoSetup', 'ARBUSK_STANDIN_COMPILER is neither mingw nor msvc');
  end
end
