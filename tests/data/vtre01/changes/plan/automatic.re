RE file, version 015a, key size 27, 212-byte records, 17 keys
Record 1 key [S000000130            0    0 1]
  StoredKey: [;u:S000000130        \x01\x01  \x01\x01]
  KeyText: [S000000130            0    0 1]
  RiderNumber: 0
  CessionNumber: 1
  CedingCompanyCode: [ZZ]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 150000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240110
  Date47: 20240310
  CededAmount: 150000
  Number55: 150000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC00ZZ01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 01 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 2 key [S000000170            0    0 1]
  StoredKey: [EnFS000000170        \x01\x01  \x01\x01]
  KeyText: [S000000170            0    0 1]
  RiderNumber: 0
  CessionNumber: 1
  CedingCompanyCode: [ZZ]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 250000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240122
  Date47: 20250122
  CededAmount: 250000
  Number55: 250000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC00ZZ01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 3 key [S000000140            0    0 1]
  StoredKey: [O(=S000000140        \x01\x01  \x01\x01]
  KeyText: [S000000140            0    0 1]
  RiderNumber: 0
  CessionNumber: 1
  CedingCompanyCode: [ZZ]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 250000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240112
  Date47: 20250112
  CededAmount: 250000
  Number55: 250000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC00ZZ01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 4 key [S000000140            0    0 2]
  StoredKey: [O(=S000000140        \x01\x01  \x01\x02]
  KeyText: [S000000140            0    0 2]
  RiderNumber: 0
  CessionNumber: 2
  CedingCompanyCode: [AA]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 125000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240112
  Date47: 20250112
  CededAmount: 125000
  Number55: 125000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC01AA01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 5 key [S000000140            0    0 3]
  StoredKey: [O(=S000000140        \x01\x01  \x01\x03]
  KeyText: [S000000140            0    0 3]
  RiderNumber: 0
  CessionNumber: 3
  CedingCompanyCode: [BB]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 125000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240112
  Date47: 20250112
  CededAmount: 125000
  Number55: 125000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC02BB01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 6 key [S000000140            0    1 1]
  StoredKey: [O(=S000000140        \x01\x01  \x02\x01]
  KeyText: [S000000140            0    1 1]
  RiderNumber: 1
  CessionNumber: 1
  CedingCompanyCode: [ZZ]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 250000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240112
  Date47: 20250112
  CededAmount: 250000
  Number55: 250000
  Byte59: value 3, flags 000000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC00ZZ01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 7 key [S000000140            0    1 2]
  StoredKey: [O(=S000000140        \x01\x01  \x02\x02]
  KeyText: [S000000140            0    1 2]
  RiderNumber: 1
  CessionNumber: 2
  CedingCompanyCode: [AA]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 175000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240112
  Date47: 20250112
  CededAmount: 175000
  Number55: 175000
  Byte59: value 3, flags 000000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC01AA01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 8 key [S000000140            0    1 3]
  StoredKey: [O(=S000000140        \x01\x01  \x02\x03]
  KeyText: [S000000140            0    1 3]
  RiderNumber: 1
  CessionNumber: 3
  CedingCompanyCode: [BB]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 175000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240112
  Date47: 20250112
  CededAmount: 175000
  Number55: 175000
  Byte59: value 3, flags 000000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC02BB01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 9 key [S000000110            0    0 1]
  StoredKey: [YO4S000000110        \x01\x01  \x01\x01]
  KeyText: [S000000110            0    0 1]
  RiderNumber: 0
  CessionNumber: 1
  CedingCompanyCode: [ZZ]
  TypeLetters: AA
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 250000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240105
  Date47: 20250105
  CededAmount: 250000
  Number55: 250000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC00ZZ01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 02 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 10 key [S000000110            0    0 2]
  StoredKey: [YO4S000000110        \x01\x01  \x01\x02]
  KeyText: [S000000110            0    0 2]
  RiderNumber: 0
  CessionNumber: 2
  CedingCompanyCode: [AA]
  TypeLetters: AA
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 375000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240105
  Date47: 20250105
  CededAmount: 375000
  Number55: 375000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC01AA01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 02 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 11 key [S000000110            0    0 3]
  StoredKey: [YO4S000000110        \x01\x01  \x01\x03]
  KeyText: [S000000110            0    0 3]
  RiderNumber: 0
  CessionNumber: 3
  CedingCompanyCode: [BB]
  TypeLetters: AA
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 375000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240105
  Date47: 20250105
  CededAmount: 375000
  Number55: 375000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC02BB01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 02 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 12 key [S000000150            0    0 1]
  StoredKey: [pH@S000000150        \x01\x01  \x01\x01]
  KeyText: [S000000150            0    0 1]
  RiderNumber: 0
  CessionNumber: 1
  CedingCompanyCode: [ZZ]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 250000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240115
  Date47: 20240415
  CededAmount: 250000
  Number55: 250000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC00ZZ01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 13 key [S000000150            0    0 2]
  StoredKey: [pH@S000000150        \x01\x01  \x01\x02]
  KeyText: [S000000150            0    0 2]
  RiderNumber: 0
  CessionNumber: 2
  CedingCompanyCode: [AA]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 875000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240115
  Date47: 20240415
  CededAmount: 875000
  Number55: 875000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC01AA01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 14 key [S000000150            0    0 3]
  StoredKey: [pH@S000000150        \x01\x01  \x01\x03]
  KeyText: [S000000150            0    0 3]
  RiderNumber: 0
  CessionNumber: 3
  CedingCompanyCode: [BB]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 875000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240115
  Date47: 20240415
  CededAmount: 875000
  Number55: 875000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC02BB01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 15 key [S000000120            0    0 1]
  StoredKey: [zb7S000000120        \x01\x01  \x01\x01]
  KeyText: [S000000120            0    0 1]
  RiderNumber: 0
  CessionNumber: 1
  CedingCompanyCode: [ZZ]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 250000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240108
  Date47: 20240408
  CededAmount: 250000
  Number55: 250000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC00ZZ01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 16 key [S000000120            0    0 2]
  StoredKey: [zb7S000000120        \x01\x01  \x01\x02]
  KeyText: [S000000120            0    0 2]
  RiderNumber: 0
  CessionNumber: 2
  CedingCompanyCode: [AA]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 25000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240108
  Date47: 20240408
  CededAmount: 25000
  Number55: 25000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC01AA01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 17 key [S000000120            0    0 3]
  StoredKey: [zb7S000000120        \x01\x01  \x01\x03]
  KeyText: [S000000120            0    0 3]
  RiderNumber: 0
  CessionNumber: 3
  CedingCompanyCode: [BB]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 25000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240108
  Date47: 20240408
  CededAmount: 25000
  Number55: 25000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC02BB01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
